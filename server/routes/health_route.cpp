// GET /api/health: the server answers, no login needed.
#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {

void AddHealthRoute(Router& server, ServerContext& /*context*/) {
  server.Get("/api/health", [](const HttpRequest&, HttpResponse& res) {
    SendSuccess(res);
  }, Lane::kAtOnce);
  RefuseOtherMethods(server, "/api/health", "GET");
}

}  // namespace zevo::server
