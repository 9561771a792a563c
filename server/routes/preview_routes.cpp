// POST /api/preview/{api}/{version}/{method}: what the call would change,
// answered by `zevo-api preview` in a child process (preview_child.h), with
// the same refusals as /api/call.
#include <charconv>

#include "server/http/api_pipeline.h"
#include "server/http/json_reply.h"
#include "dispatch/module_table.h"
#include "preview/preview_child.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"

namespace zevo::server {
namespace {

constexpr char kPreviewPattern[] = R"(/api/preview/([^/]+)/([^/]+)/([^/]+))";

// A preview waits for no daemon and, its set lock being a copy on its own
// tmpfs, for no other call; this only bounds a child that hangs.
constexpr std::chrono::seconds kPreviewTimeLimit{60};

bool ParseVersion(const std::string& text, int* version) {
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *version);
  return !text.empty() && status == std::errc() && last == end;
}

void Preview(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  PreviewRequest preview;
  preview.program = context.previewProgram;
  preview.modulePath = context.modulePath;
  preview.api = request.http.matches[1];
  preview.method = request.http.matches[3];
  if (!ParseVersion(request.http.matches[2], &preview.version)) {
    Refuse(res, 400, "the version must be a number");
    return;
  }
  if (host::FindRow(context.rows, preview.api, preview.version, preview.method) == nullptr) {
    Refuse(res, 404, "no row of the module serves " + preview.api + " version " +
                         std::to_string(preview.version) + " method " + preview.method);
    return;
  }
  preview.hasParams = request.hasBody;
  preview.params = request.body;

  const PreviewAnswer answer = RunPreviewChild(preview, kPreviewTimeLimit);
  if (!answer.ran) {
    LogServer("preview of " + preview.api + " " + std::to_string(preview.version) + " " +
              preview.method + " failed: " + answer.reason);
    Refuse(res, 500, answer.reason);
    return;
  }
  SendJson(res, 200, answer.line);
}

}  // namespace

void AddPreviewRoutes(Router& server, ServerContext& context) {
  server.Post(kPreviewPattern,
              LoggedInWithJsonBody(context, [&context](const ApiRequest& request,
                                                       HttpResponse& res) {
                Preview(context, request, res);
              }));
  RefuseOtherMethods(server, kPreviewPattern, "POST");
}

}  // namespace zevo::server
