// GET /api/status: the services and the connected clients (status/), a
// change made outside the server since the last save, the newest change of
// the settings and a history that a later version wrote (history/).
#include "history/history_database.h"
#include "history/latest_change.h"
#include "history/outside_change.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"
#include "status/appliance_status.h"

namespace zevo::server {
namespace {

// The API whose version 3 get reads the settings of the module's files.
std::string SettingsApi(const std::vector<ZEVO::APITableRow>& rows) {
  for (const ZEVO::APITableRow& row : rows) {
    if (row.version == 3 && std::string(row.method) == "get") return row.api;
  }
  return "";
}

}  // namespace

void AddStatusRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {{"GET", "/api/status", Access::kAdministrator,
                             [&context](const ApiRequest&, HttpResponse& res) {
               // The page asks every 10 s: a change made outside shows
               // there even while no one reads the settings.
               const std::string api = SettingsApi(context.rows);
               if (!api.empty() && context.outside != nullptr) {
                 (void)context.outside->Look(context.rows, api, context.history);
               }
               Json::Value status = status::ApplianceStatus(status::ApplianceSources());
               status["outside_change"] = history::PendingOutsideChange(context.history);
               // A page that loaded the settings earlier learns from this
               // that someone changed them since.
               status["settings_change"] = history::LatestSettingsChange(context.history);
               // A history a later version wrote, shown on the page.
               const std::string problem =
                   history::NewerHistoryProblem(context.history.databasePath);
               if (!problem.empty()) status["history_problem"] = problem;
               SendSuccess(res, status);
             }}});
}

}  // namespace zevo::server
