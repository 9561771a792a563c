// GET /api/status: the services and the connected clients (status/), and a
// change made outside the server since the last save (history/).
#include "history/history_database.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"
#include "status/appliance_status.h"

namespace zevo::server {
namespace {

// {"entry":ID,"time":"..."} of the newest change made outside the server when
// no set was recorded after it; null when there is none, or the history
// cannot tell (its fault is the history API's to report).
Json::Value PendingOutsideChange(const history::HistoryStore& store) {
  std::string error;
  const std::unique_ptr<history::Database> database =
      history::Database::Open(store.databasePath, &error);
  history::Entry entry;
  bool found = false;
  if (database == nullptr || !database->PendingOutsideChange(&entry, &found, &error) || !found) {
    return Json::Value();
  }
  Json::Value change(Json::objectValue);
  change["entry"] = static_cast<Json::Int64>(entry.id);
  change["time"] = entry.time;
  return change;
}

// The API whose version 3 get reads the settings of the module's files.
std::string SettingsApi(const std::vector<ZEVO::APITableRow>& rows) {
  for (const ZEVO::APITableRow& row : rows) {
    if (row.version == 3 && std::string(row.method) == "get") return row.api;
  }
  return "";
}

}  // namespace

void AddStatusRoute(Router& server, ServerContext& context) {
  server.Get("/api/status", LoggedIn(context, [&context](const ApiRequest&, HttpResponse& res) {
               // The page asks every 10 s: a change made outside shows
               // there even while no one reads the settings.
               const std::string api = SettingsApi(context.rows);
               if (!api.empty() && context.outside != nullptr) {
                 (void)context.outside->Look(context.rows, api, context.history);
               }
               Json::Value status = status::ApplianceStatus(status::ApplianceSources());
               status["outside_change"] = PendingOutsideChange(context.history);
               SendSuccess(res, status);
             }));
  RefuseOtherMethods(server, "/api/status", "GET");
}

}  // namespace zevo::server
