// POST /api/preview/{api}/{version}/{method}: what the call would change,
// answered by `zevo-api preview` in a child process (preview_child.h), with
// the same refusals as /api/call.
#include "base/server_log.h"
#include "calllog/call_log.h"
#include "dispatch/call_step.h"
#include "dispatch/strict_json.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/call_path.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

// The previewed call's outcome from the child's line: success or error CODE.
std::string PreviewedOutcome(const Json::Value& line) {
  const Json::Value& reply = line["data"]["reply"];
  if (reply["success"].isBool() && reply["success"].asBool()) return "success";
  const Json::Value& code = reply["error"]["code"];
  return code.isInt() ? "error " + std::to_string(code.asInt()) : "no reply";
}

void Preview(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  CallPath path;
  if (!ReadCallPath(request.http, res, &path)) return;
  // The same refusal as the call's; the child finds the row again in its
  // own copy of the table and runs the call through it.
  const dispatch::CallStep step(context.rows, CallRequestOf(path, request));
  if (!step.HasRow()) {
    Refuse(res, 404, step.NoRowReason());
    return;
  }
  const calllog::CallScope scope;
  res.SetHeader("X-Call-Id", scope.id());
  const preview::PreviewAnswer answer = RunServerPreview(context, path, request.hasBody, request.body);
  // The child logged its run's lines in its own process; they join the
  // server's under this preview's id.
  Json::Value line;
  std::string ignored;
  const bool parsed = answer.ran && dispatch::ParseStrictJson(answer.line, &line, &ignored);
  if (parsed) {
    calllog::AddForeign(scope.id(), calllog::LinesFromShortJson(line["data"]["log"]));
  }
  base::LogPreview(request.user, request.address, path.api, path.version, path.method,
                   !answer.ran ? "failed: " + answer.reason
                               : parsed ? PreviewedOutcome(line) : "no reply");
  if (!answer.ran) {
    Refuse(res, 500, answer.reason);
    return;
  }
  // The child's line as it printed it.
  SendJson(res, 200, answer.line);
}

}  // namespace

void AddPreviewRoutes(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"POST", CallPathPattern("/api/preview"), Access::kAdministrator,
       WithContext(context, Preview)},
  });
}

}  // namespace zevo::server
