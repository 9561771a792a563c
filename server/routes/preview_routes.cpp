// POST /api/preview/{api}/{version}/{method}: what the call would change,
// answered by `zevo-api preview` in a child process (preview_child.h), with
// the same refusals as /api/call.
#include "dispatch/module_table.h"
#include "server/http/api_pipeline.h"
#include "server/http/json_reply.h"
#include "server/routes/call_path.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"

namespace zevo::server {
namespace {

void Preview(ServerContext& context, const ApiRequest& request, httplib::Response& res) {
  CallPath path;
  if (!ReadCallPath(request.http, res, &path)) return;
  if (host::FindRow(context.rows, path.api, path.version, path.method) == nullptr) {
    Refuse(res, 404, "no row of the module serves " + path.api + " version " +
                         std::to_string(path.version) + " method " + path.method);
    return;
  }
  const PreviewAnswer answer = RunServerPreview(context, path, request.hasBody, request.body);
  if (!answer.ran) {
    LogServer("preview of " + path.api + " " + std::to_string(path.version) + " " +
              path.method + " failed: " + answer.reason);
    Refuse(res, 500, answer.reason);
    return;
  }
  // The child's line as it printed it.
  SendJson(res, 200, answer.line);
}

}  // namespace

void AddPreviewRoutes(httplib::Server& server, ServerContext& context) {
  AddLoggedInPost(server, context, CallPathPattern("/api/preview"), Preview);
}

}  // namespace zevo::server
