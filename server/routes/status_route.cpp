// GET /api/status: the services and the connected clients (status/), a
// change made outside the server since the last save, the newest change of
// the settings and a history that a later version wrote (history/).
#include "dispatch/reply_line.h"
#include "history/history_database.h"
#include "history/latest_change.h"
#include "history/outside_change.h"
#include "profiles/profile_list.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"
#include "status/appliance_status.h"

namespace zevo::server {
namespace {

// The loaded APIs whose settings live in files of their own: a change made
// outside is looked for in those.
std::vector<std::string> SettingsApis(const std::vector<ZEVO::APITableRow>& rows) {
  std::vector<std::string> apis;
  for (const profiles::Profile* const* profile = profiles::AllProfiles(); *profile != nullptr;
       ++profile) {
    if (*(*profile)->ownedFiles != nullptr && profiles::CurrentVersion(rows, (*profile)->api) > 0) {
      apis.emplace_back((*profile)->api);
    }
  }
  return apis;
}

}  // namespace

void AddStatusRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {{"GET", "/api/status", Access::kAdministrator,
                             [&context](const ApiRequest&, HttpResponse& res) {
               // The page asks every 10 s: a change made outside shows
               // there even while no one reads the settings.
               if (context.outside != nullptr) {
                 for (const std::string& api : SettingsApis(context.rows)) {
                   (void)context.outside->Look(context.rows, api, context.history);
                 }
               }
               status::StatusParts parts = status::ApplianceStatusParts(status::ApplianceSources());
               Json::Value& status = parts.others;
               status["outside_change"] = history::PendingOutsideChange(context.history);
               // A page that loaded the settings earlier learns from this
               // that someone changed them since.
               status["settings_change"] = history::LatestSettingsChange(context.history);
               // A history a later version wrote, shown on the page.
               const std::string problem =
                   history::NewerHistoryProblem(context.history.databasePath);
               if (!problem.empty()) status["history_problem"] = problem;
               // The clients written straight from their records.
               SendJson(res, 200, dispatch::SuccessLine(status::StatusJson(status, parts.clients)));
             }}});
}

}  // namespace zevo::server
