// POST /api/call/{api}/{version}/{method} and GET /api/list: the module's
// table, through the same call step as `zevo-api call` and `list`.
#include "base/server_log.h"
#include "calllog/call_log.h"
#include "dispatch/call_step.h"
#include "history/recorded_call.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/call_path.h"
#include "server/metrics/server_metrics.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

void Call(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  CallPath path;
  if (!ReadCallPath(request.http, res, &path)) return;
  // Every line the call logs is kept under its id, which the reply names
  // (the body stays the module's line byte for byte).
  const calllog::CallScope scope;
  res.SetHeader("X-Call-Id", scope.id());
  const dispatch::CallStep step(context.rows, CallRequestOf(path, request));
  // Before the history's lock, its database and the settings' files.
  if (!step.HasRow()) {
    Refuse(res, 404, step.NoRowReason());
    return;
  }
  // Calls that change the appliance are recorded in its history and logged.
  const metrics::CallTimer timer;
  const dispatch::CallResult result = step.Run(history::Recorder(context.history));
  metrics::CountCall(path.api, path.version, path.method, result, timer.Seconds());
  step.LogLine(result);
  if (result.outcome == dispatch::CallOutcome::kModuleFault) {
    base::LogServer("call of " + path.api + " " + std::to_string(path.version) + " " + path.method +
              " failed: " + result.reason);
    Refuse(res, 500, result.reason);
    return;
  }
  // The get's answer stands; a change made outside is recorded beside it.
  if (path.method == "get" && result.Succeeded() && context.outside != nullptr) {
    (void)context.outside->Look(context.rows, path.api, context.history);
  }
  SendReply(res, 200, result.reply);
}

void List(ServerContext& context, const ApiRequest& /*request*/, HttpResponse& res) {
  Json::Value rows(Json::arrayValue);
  for (const ZEVO::APITableRow& row : context.rows) {
    Json::Value entry(Json::objectValue);
    entry["api"] = row.api;
    entry["version"] = row.version;
    entry["method"] = row.method;
    rows.append(entry);
  }
  SendSuccess(res, rows);
}

}  // namespace

void AddCallRoutes(Router& server, ServerContext& context) {
  AddLoggedInPost(server, context, CallPathPattern("/api/call"), Call);
  AddLoggedInGet(server, context, "/api/list", List);
}

}  // namespace zevo::server
