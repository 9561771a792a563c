// POST /api/call/{api}/{version}/{method} and GET /api/list: the module's
// table, through the same call step as `zevo-api call` and `list`.
#include <optional>

#include "base/server_log.h"
#include "calllog/call_log.h"
#include "dispatch/call_step.h"
#include "history/recorded_call.h"
#include "profiles/profile_list.h"
#include "server/http/json_reply.h"
#include "server/login/session_cookie.h"
#include "server/metrics/server_metrics.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/call_path.h"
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
  // Calls that change the appliance are recorded in its history and logged;
  // a get that may be kept is (get_snapshots.h), and any change ends what
  // is kept.
  const metrics::CallTimer timer;
  // A kept get too: a daemon a dead caller paused serves no one.
  step.SettleServices();
  const auto run = [&] { return step.Run(history::Recorder(context.history)); };
  const dispatch::CallResult result =
      context.snapshots != nullptr && context.snapshots->Keeps(path.api, path.version, path.method)
          ? context.snapshots->CallAndKeep(path.api, path.version, run)
          : run();
  metrics::CountCall(path.api, path.version, path.method, result, timer.Seconds());
  if (context.snapshots != nullptr && step.ChangesAppliance()) context.snapshots->Forget();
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

// A kept get answered on the connections' thread: the same path, session,
// token, membership and body checks as every call (api_pipeline.h), then the
// kept reply line. False, touching nothing, when no kept reply stands: the
// request then goes to the workers and the module.
bool CallAtOnce(ServerContext& context, const HttpRequest& req, HttpResponse& res) {
  if (context.snapshots == nullptr) return false;
  // A bearer token's check may write its last use: never in the event loop.
  if (!req.HeaderValue("Authorization").empty()) return false;
  CallPath path;
  HttpResponse unused;
  if (!ReadCallPath(req, unused, &path) ||
      !context.snapshots->Keeps(path.api, path.version, path.method)) {
    return false;
  }
  // The account checks run here only when their answer is kept: a lookup
  // (NSS, a directory service) would hold the event loop, so it goes to a
  // worker with the call. A request without a live session is refused here.
  const std::optional<std::string> user =
      context.sessions.UserOf(SessionIdFromCookieHeader(req.HeaderValue("Cookie")));
  if (user.has_value() && !context.accounts.Known(*user)) return false;
  const std::shared_ptr<const std::string> line =
      context.snapshots->Answer(path.api, path.version);
  if (line == nullptr) return false;
  LoggedInWithJsonBody(context, [&line, &path](const ApiRequest&, HttpResponse& answer) {
    const metrics::CallTimer timer;
    const calllog::CallScope scope;  // a call like any other, with its id
    answer.SetHeader("X-Call-Id", scope.id());
    SendJson(answer, 200, *line);
    // Only successful replies are kept, so this is counted as one.
    metrics::CountCall(path.api, path.version, path.method, metrics::CallOutcome::kSuccess, 0,
                       timer.Seconds());
  })(req, res);
  return true;
}

void List(ServerContext& context, const ApiRequest& /*request*/, HttpResponse& res) {
  Json::Value rows(Json::arrayValue);
  for (const ZEVO::APITableRow& row : context.rows) {
    Json::Value entry(Json::objectValue);
    entry["api"] = row.api;
    entry["version"] = row.version;
    entry["method"] = row.method;
    // The version clients use unless they ask for another: the highest
    // with a get.
    entry["current"] = row.version == profiles::CurrentVersion(context.rows, row.api);
    rows.append(entry);
  }
  SendSuccess(res, rows);
}

}  // namespace

void AddCallRoutes(Router& server, ServerContext& context) {
  AddLoggedInPostTryingAtOnce(
      server, context, CallPathPattern("/api/call"),
      [&context](const HttpRequest& req, HttpResponse& res) { return CallAtOnce(context, req, res); },
      Call);
  AddLoggedInGet(server, context, "/api/list", List);
}

}  // namespace zevo::server
