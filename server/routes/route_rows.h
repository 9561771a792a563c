// The server's routes as rows: each says its method, its pattern, who may
// call it (router.h's Access), what answers and on which lane. A row is the
// only way a route is added, and its access picks the check its handler is
// wrapped in (route_access.h), so no route checks its callers by hand.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "server/http/router.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/server_context.h"

namespace zevo::server {

// A route of the API given the server's context.
using ApiRoute = void (*)(ServerContext& context, const ApiRequest& request, HttpResponse& res);

// Runs `handler` when the row's access admits the request, and answers the
// refusal otherwise.
using RouteGate =
    std::function<void(const HttpRequest& req, HttpResponse& res, const ApiHandler& handler)>;

// Tried on the connections' thread before the row's handler (router.h's
// QuickHandler): what it answers goes through `gate`, the row's own check.
using QuickRoute =
    std::function<bool(const HttpRequest& req, HttpResponse& res, const RouteGate& gate)>;

// What the pattern's other methods get.
enum class OtherMethods {
  kRefused,      // 405, with an Allow header naming the row's method
  kLeftToLater,  // whatever the routes added after it answer (404 when none)
};

struct RouteRow {
  const char* method;  // "GET" or "POST"
  std::string pattern;
  Access access;
  ApiHandler handler;
  Lane lane = Lane::kWorkers;
  QuickRoute quick = nullptr;
  OtherMethods otherMethods = OtherMethods::kRefused;
};

void AddRows(Router& server, ServerContext& context, std::initializer_list<RouteRow> rows);

// `route` as a row's handler, given the context.
ApiHandler WithContext(ServerContext& context, ApiRoute route);

}  // namespace zevo::server
