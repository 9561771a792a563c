// What the call and preview routes share: the API, version and method of
// their path, and the preview's child run as the server runs it.
#pragma once

#include <json/value.h>

#include <string>

#include "server/http/http_types.h"

#include "dispatch/call_step.h"
#include "preview/preview_child.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/server_context.h"

namespace zevo::server {

// {api}/{version}/{method} of /api/call/... and /api/preview/...
struct CallPath {
  std::string api;
  int version = 0;
  std::string method;
};

// The route pattern PREFIX/{api}/{version}/{method}, whose matches
// ReadCallPath reads.
std::string CallPathPattern(const std::string& prefix);

// The three parts of the route's path (its first three matches). False,
// having refused with 400, when the version is not a number.
bool ReadCallPath(const HttpRequest& req, HttpResponse& res, CallPath* path);

// The call of `path` by the request's user from its address, with its body
// as the parameters (null without one).
dispatch::CallRequest CallRequestOf(const CallPath& path, const ApiRequest& request);

// Where a request came from, as the client names itself: its X-Zevo-Client
// header (the page, the Ansible collection), else its User-Agent; "" for
// neither. Raw: the history bounds and escapes it.
std::string ClientOf(const HttpRequest& req);

// Runs the preview of `path` with `params` (hasParams false: none) in a
// child process of the server's own program, stopped when it hangs.
preview::PreviewAnswer RunServerPreview(const ServerContext& context, const CallPath& path,
                               bool hasParams, const Json::Value& params);

}  // namespace zevo::server
