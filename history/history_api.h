// What the history answers the server's routes, in terms of the history
// alone: each function returns its outcome and, when found, the data; the
// routes give each outcome its status. Faults of the database are reported
// to the store's fault log (once).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "history/history_store.h"
#include "platform/zevo_web_api.h"

namespace zevo::history {

enum class Outcome {
  kFound,             // `data` holds the answer
  kBadRequest,        // junk in an id or the query: `reason` says what
  kNone,              // no such entry, or no row to run a restore through
  kUnavailable,       // the database cannot be used: `reason` is its fault
  kNothingToRestore,  // the entry holds nothing a restore could bring back
  kFailed,            // the restore's preview or its call failed
};

struct Answer {
  Outcome outcome = Outcome::kFound;
  Json::Value data;    // kFound
  std::string reason;  // every other outcome
};

// The query of a request, every parameter as received, in order.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Entries listed when the query names no limit, and the most it may ask for.
constexpr std::int64_t kDefaultListLimit = 50;

// limit=N&before=ID: newest first, each with its changes.
Answer ListHistory(const HistoryStore& store, const QueryParams& query);

// One entry whole.
Answer ShowHistoryEntry(const HistoryStore& store, const std::string& idText);

// Previews a call of the current version (`method` with `params`) of `api`:
// the preview's data, or false with `*error`.
using RestorePreviewer =
    std::function<bool(const std::string& api, const std::string& method,
                       const Json::Value& params, Json::Value* preview, std::string* error)>;

// The restore's request and its preview; nothing changes.
Answer PreviewRestore(const std::vector<ZEVO::APITableRow>& rows, const HistoryStore& store,
                      const std::string& idText, const RestorePreviewer& previewer);

// The restore, run and recorded as a new entry by `user` calling from
// `client`. `*ran` tells whether the module was called and how it answered.
Answer RestoreEntry(const std::vector<ZEVO::APITableRow>& rows, const HistoryStore& store,
                    const std::string& idText, const std::string& user,
                    const std::string& client, dispatch::CallResult* ran);

}  // namespace zevo::history
