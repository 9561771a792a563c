// The steps every API request goes through before its route runs: find the
// session and check it against its user's account (401 for a changed
// password, 403 for a user no longer an administrator: the session ends),
// check the CSRF token of a POST (403), take the body as
// strict JSON (415, 400). Each step refuses on its own and never runs the
// next, so a request that fails one never reaches the route, let alone the
// module. A route's row (route_rows.h) picks which wraps its handler.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "server/http/http_types.h"

#include "server/routes/server_context.h"

namespace zevo::server {

// A request that passed the pipeline.
struct ApiRequest {
  const HttpRequest& http;
  std::string user;       // the logged-in user
  std::string sessionId;  // never logged or sent back
  bool hasBody = false;   // false: an empty body
  Json::Value body;       // the parsed body (null without one)
  std::string address;    // the client's
};

using ApiHandler = std::function<void(const ApiRequest& request, HttpResponse& res)>;

// Logged in: for requests that change nothing (GET).
HttpHandler LoggedIn(ServerContext& context, ApiHandler handler);

// Logged in, the session's CSRF token in X-CSRF-Token, and a JSON body (or
// none): for every POST but the login.
HttpHandler LoggedInWithJsonBody(ServerContext& context, ApiHandler handler);

// The body of `req` as strict JSON: true with `*body` (null for an empty
// body). Otherwise refuses with 415 (not application/json) or 400 and
// returns false.
bool ReadJsonBody(const HttpRequest& req, HttpResponse& res, Json::Value* body);

}  // namespace zevo::server
