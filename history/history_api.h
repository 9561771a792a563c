// What the server's history routes answer, apart from HTTP: each function
// returns the status and the JSON body. Faults of the database answer 503
// with the reason (and go to the system log once); junk in an id or a
// limit answers 400.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "platform/zevo_web_api.h"

namespace zevo::history {

struct ApiAnswer {
  int status = 200;
  Json::Value body;  // {"success":true,"data":...} or {"success":false,"error":{"reason":...}}
};

// The query of a request, every parameter as received, in order.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Entries listed when the query names no limit, and the most it may ask for.
constexpr std::int64_t kDefaultListLimit = 50;

// GET /api/history?limit=N&before=ID: newest first, each with its changes.
ApiAnswer ListHistory(const std::string& databasePath, const QueryParams& query);

// GET /api/history/{id}: one entry whole.
ApiAnswer ShowHistoryEntry(const std::string& databasePath, const std::string& idText);

// Previews a set version 3 (`params`) of `api`: the preview's data, or false
// with `*error`.
using RestorePreviewer = std::function<bool(const std::string& api, const Json::Value& params,
                                            Json::Value* preview, std::string* error)>;

// POST /api/history/{id}/preview: the restore's request and its preview;
// nothing changes.
ApiAnswer PreviewRestore(const std::vector<ZEVO::APITableRow>& rows,
                         const std::string& databasePath, const std::string& idText,
                         const RestorePreviewer& previewer);

// POST /api/history/{id}/restore: the restore, run and recorded as a new
// entry by `user`. `*ran` tells whether the module was called.
ApiAnswer RestoreEntry(const std::vector<ZEVO::APITableRow>& rows,
                       const std::string& databasePath, const std::string& idText,
                       const std::string& user, host::CallResult* ran);

}  // namespace zevo::history
