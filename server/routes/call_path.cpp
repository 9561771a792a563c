/*
 * Reads the API, version and method from a request's path and hands them on, either as a request
 * for dispatch or as a preview run in a child process. CallPathPattern and ReadCallPath depend on
 * each other: the pattern's three groups are read back as matches 1 to 3. A prefix with a group of
 * its own would shift those numbers.
 */
#include "server/routes/call_path.h"

#include <charconv>

#include "server/http/json_reply.h"

namespace zevo::server {
namespace {

// A preview waits for no daemon and, its set lock being a copy on its own
// tmpfs, for no other call; this only bounds a child that hangs.
constexpr std::chrono::seconds kPreviewTimeLimit{60};

bool ParseVersion(const std::string& text, int* version) {
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *version);
  // from_chars stops at the first character it cannot use, so "2x" fails on last == end, and a
  // number too large for an int fails on status.
  return !text.empty() && status == std::errc() && last == end;
}

}  // namespace

std::string CallPathPattern(const std::string& prefix) {
  return prefix + "/([^/]+)/([^/]+)/([^/]+)";
}

bool ReadCallPath(const HttpRequest& req, HttpResponse& res, CallPath* path) {
  path->api = req.matches[1];
  path->method = req.matches[3];
  // On false the refusal is already in res and the path is only partly filled, so the caller must
  // stop there.
  if (!ParseVersion(req.matches[2], &path->version)) {
    Refuse(res, 400, "the version must be a number");
    return false;
  }
  return true;
}

dispatch::CallRequest CallRequestOf(const CallPath& path, const ApiRequest& request) {
  return {path.api,     path.version,    path.method,    request.body,
          request.user, request.address, ClientOf(request.http)};
}

std::string ClientOf(const HttpRequest& req) {
  const std::string named = req.HeaderValue("X-Zevo-Client");
  return named.empty() ? req.HeaderValue("User-Agent") : named;
}

preview::PreviewAnswer RunServerPreview(const ServerContext& context, const CallPath& path,
                               bool hasParams, const Json::Value& params) {
  preview::PreviewRequest request;
  request.program = context.previewProgram;
  request.modulePaths = context.modulePaths;
  request.api = path.api;
  request.version = path.version;
  request.method = path.method;
  request.hasParams = hasParams;
  request.params = params;
  return preview::RunPreviewChild(request, kPreviewTimeLimit);
}

}  // namespace zevo::server
