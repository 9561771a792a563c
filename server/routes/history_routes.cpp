// The history of the calls that changed the appliance, and the way back:
//   GET  /api/history?limit=N&before=ID   entries, newest first, with their changes
//   GET  /api/history/{id}                one entry whole
//   POST /api/history/{id}/preview        what restoring the settings before it would do
//   POST /api/history/{id}/restore        restore them (CSRF token), itself a new entry
// The answers come from history/history_api.h; this file gives each of
// their outcomes its status and ties them to the request pipeline.
#include "base/server_log.h"
#include "calllog/call_log.h"
#include "dispatch/strict_json.h"
#include "history/history_api.h"
#include "profiles/profile_list.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/call_path.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr char kListPattern[] = "/api/history";
constexpr char kEntryPattern[] = R"(/api/history/([^/]+))";
constexpr char kPreviewPattern[] = R"(/api/history/([^/]+)/preview)";
constexpr char kRestorePattern[] = R"(/api/history/([^/]+)/restore)";

int StatusOf(history::Outcome outcome) {
  switch (outcome) {
    case history::Outcome::kFound:
      return 200;
    case history::Outcome::kBadRequest:
      return 400;
    case history::Outcome::kNone:
      return 404;
    case history::Outcome::kNothingToRestore:
      return 409;
    case history::Outcome::kFailed:
      return 500;
    case history::Outcome::kUnavailable:
      return 503;
  }
  return 500;
}

void Send(HttpResponse& res, const history::Answer& answer) {
  if (answer.outcome == history::Outcome::kFound) {
    SendSuccess(res, answer.data);
  } else if (answer.outcome == history::Outcome::kUnavailable) {
    Refuse(res, StatusOf(answer.outcome), "the history is unavailable: " + answer.reason);
  } else {
    Refuse(res, StatusOf(answer.outcome), answer.reason);
  }
}

history::QueryParams QueryOf(const HttpRequest& req) {
  history::QueryParams query;
  for (const auto& [name, value] : req.params) query.emplace_back(name, value);
  return query;
}

// The restore's set previewed through the preview route's child process.
history::RestorePreviewer PreviewerOf(const ServerContext& context) {
  return [&context](const std::string& api, const std::string& method, const Json::Value& params,
                    Json::Value* preview, std::string* error) {
    const preview::PreviewAnswer answer = RunServerPreview(
        context, {api, profiles::CurrentVersion(context.rows, api), method}, true, params);
    Json::Value line;
    std::string reason;
    if (!answer.ran) {
      *error = answer.reason;
      return false;
    }
    if (!dispatch::ParseStrictJson(answer.line, &line, &reason) || line["success"] != true) {
      *error = "the preview's answer is not understood: " + reason;
      return false;
    }
    *preview = line["data"];
    return true;
  };
}

void List(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  Send(res, history::ListHistory(context.history, QueryOf(request.http)));
}

void Show(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  Send(res, history::ShowHistoryEntry(context.history, request.http.matches[1]));
}

void PreviewRestore(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  Send(res, history::PreviewRestore(context.rows, context.history, request.http.matches[1],
                                    PreviewerOf(context)));
}

void Restore(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  // A restore is a call like any other: its lines are kept under its id.
  const calllog::CallScope scope;
  res.SetHeader("X-Call-Id", scope.id());
  dispatch::CallResult ran;
  const history::Answer answer = history::RestoreEntry(
      context.rows, context.history, request.http.matches[1], request.user,
      ClientOf(request.http), &ran);
  if (context.snapshots != nullptr) context.snapshots->Forget();  // the set may have changed files
  if (ran.outcome != dispatch::CallOutcome::kNoRow) {
    const std::string api = answer.data["api"].asString();
    base::LogCall(request.user, request.address, api, profiles::CurrentVersion(context.rows, api),
            answer.data["method"].asString() + " (restore of entry " +
                std::string(request.http.matches[1]) + ")",
            ran.OutcomeText());
  }
  Send(res, answer);
}

}  // namespace

void AddHistoryRoutes(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", kListPattern, Access::kAdministrator, WithContext(context, List)},
      {"GET", kEntryPattern, Access::kAdministrator, WithContext(context, Show)},
      {"POST", kPreviewPattern, Access::kAdministrator, WithContext(context, PreviewRestore)},
      {"POST", kRestorePattern, Access::kAdministrator, WithContext(context, Restore)},
  });
}

}  // namespace zevo::server
