// The history of the calls that changed the appliance, and the way back:
//   GET  /api/history?limit=N&before=ID   entries, newest first, with their changes
//   GET  /api/history/{id}                one entry whole
//   POST /api/history/{id}/preview        what restoring the settings before it would do
//   POST /api/history/{id}/restore        restore them (CSRF token), itself a new entry
// The answers come from history/history_api.h; this file only ties
// them to the request pipeline.
#include "server/http/api_pipeline.h"
#include "history/history_api.h"
#include "history/history_database.h"
#include "server/http/json_reply.h"
#include "dispatch/reply_line.h"
#include "preview/preview_child.h"
#include "dispatch/strict_json.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"

namespace zevo::server {
namespace {

constexpr char kListPattern[] = "/api/history";
constexpr char kEntryPattern[] = R"(/api/history/([^/]+))";
constexpr char kPreviewPattern[] = R"(/api/history/([^/]+)/preview)";
constexpr char kRestorePattern[] = R"(/api/history/([^/]+)/restore)";

void Send(httplib::Response& res, const history::ApiAnswer& answer) {
  SendJson(res, answer.status, host::CompactJson(answer.body));
}

history::QueryParams QueryOf(const httplib::Request& req) {
  history::QueryParams query;
  for (const auto& [name, value] : req.params) query.emplace_back(name, value);
  return query;
}

// Bounds a preview child that hangs, as the preview route does.
constexpr std::chrono::seconds kPreviewTimeLimit{60};

// The restore's set previewed through the preview route's child process.
history::RestorePreviewer PreviewerOf(const ServerContext& context) {
  return [&context](const std::string& api, const Json::Value& params, Json::Value* preview,
                    std::string* error) {
    PreviewRequest request;
    request.program = context.previewProgram;
    request.modulePath = context.modulePath;
    request.api = api;
    request.version = 3;
    request.method = "set";
    request.hasParams = true;
    request.params = params;
    const PreviewAnswer answer = RunPreviewChild(request, kPreviewTimeLimit);
    Json::Value line;
    std::string reason;
    if (!answer.ran) {
      *error = answer.reason;
      return false;
    }
    if (!host::ParseStrictJson(answer.line, &line, &reason) || line["success"] != true) {
      *error = "the preview's answer is not understood: " + reason;
      return false;
    }
    *preview = line["data"];
    return true;
  };
}

std::string OutcomeText(const host::CallResult& result) {
  if (result.outcome != host::CallOutcome::kAnswered) return "module fault: " + result.reason;
  return result.succeeded ? "success" : "error " + std::to_string(result.errorCode);
}

void Restore(ServerContext& context, const ApiRequest& request, httplib::Response& res) {
  host::CallResult ran;
  const history::ApiAnswer answer = history::RestoreEntry(
      context.rows, history::kDatabasePath, request.http.matches[1], request.user, &ran);
  if (ran.outcome != host::CallOutcome::kNoRow) {
    LogCall(request.user, request.address, answer.body["data"]["api"].asString(), 3,
            "set (restore of entry " + std::string(request.http.matches[1]) + ")",
            OutcomeText(ran));
  }
  Send(res, answer);
}

}  // namespace

void AddHistoryRoutes(httplib::Server& server, ServerContext& context) {
  server.Get(kListPattern, LoggedIn(context, [](const ApiRequest& request, httplib::Response& res) {
               Send(res, history::ListHistory(history::kDatabasePath, QueryOf(request.http)));
             }));
  RefuseOtherMethods(server, kListPattern, "GET");

  server.Get(kEntryPattern, LoggedIn(context, [](const ApiRequest& request,
                                                 httplib::Response& res) {
               Send(res, history::ShowHistoryEntry(history::kDatabasePath,
                                                   request.http.matches[1]));
             }));
  RefuseOtherMethods(server, kEntryPattern, "GET");

  server.Post(kPreviewPattern,
              LoggedInWithJsonBody(context, [&context](const ApiRequest& request,
                                                       httplib::Response& res) {
                Send(res, history::PreviewRestore(context.rows, history::kDatabasePath,
                                                  request.http.matches[1], PreviewerOf(context)));
              }));
  RefuseOtherMethods(server, kPreviewPattern, "POST");

  server.Post(kRestorePattern,
              LoggedInWithJsonBody(context, [&context](const ApiRequest& request,
                                                       httplib::Response& res) {
                Restore(context, request, res);
              }));
  RefuseOtherMethods(server, kRestorePattern, "POST");
}

}  // namespace zevo::server
