// POST /api/call/{api}/{version}/{method} and GET /api/list: the module's
// table, through the same dispatch as `zevo-api call` and `list`.
#include <charconv>

#include "server/http/api_pipeline.h"
#include "dispatch/call_dispatch.h"
#include "server/http/json_reply.h"
#include "history/recorded_call.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"

namespace zevo::server {
namespace {

constexpr char kCallPattern[] = R"(/api/call/([^/]+)/([^/]+)/([^/]+))";

bool ParseVersion(const std::string& text, int* version) {
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *version);
  return !text.empty() && status == std::errc() && last == end;
}

std::string OutcomeText(const host::CallResult& result) {
  if (result.outcome != host::CallOutcome::kAnswered) return "module fault: " + result.reason;
  return result.succeeded ? "success" : "error " + std::to_string(result.errorCode);
}

void Call(ServerContext& context, const ApiRequest& request, httplib::Response& res) {
  const std::string api = request.http.matches[1];
  const std::string versionText = request.http.matches[2];
  const std::string method = request.http.matches[3];
  int version = 0;
  if (!ParseVersion(versionText, &version)) {
    Refuse(res, 400, "the version must be a number");
    return;
  }
  // Calls that change the appliance are recorded in its history.
  const host::CallResult result =
      history::DispatchRecorded(context.rows, api, version, method, request.body, request.user);
  if (result.outcome == host::CallOutcome::kNoRow) {
    Refuse(res, 404, result.reason);
    return;
  }
  if (IsLoggedMethod(method)) LogCall(request.user, request.address, api, version, method, OutcomeText(result));
  if (result.outcome == host::CallOutcome::kModuleFault) {
    LogServer("call of " + api + " " + std::to_string(version) + " " + method +
              " failed: " + result.reason);
    Refuse(res, 500, result.reason);
    return;
  }
  SendJson(res, 200, result.line);
}

void List(ServerContext& context, httplib::Response& res) {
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

void AddCallRoutes(httplib::Server& server, ServerContext& context) {
  server.Post(kCallPattern, LoggedInWithJsonBody(context, [&context](const ApiRequest& request,
                                                                     httplib::Response& res) {
                Call(context, request, res);
              }));
  RefuseOtherMethods(server, kCallPattern, "POST");

  server.Get("/api/list", LoggedIn(context, [&context](const ApiRequest&, httplib::Response& res) {
               List(context, res);
             }));
  RefuseOtherMethods(server, "/api/list", "GET");
}

}  // namespace zevo::server
