// GET /api/health: the server answers, no login needed.
#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {

void AddHealthRoute(httplib::Server& server, ServerContext& /*context*/) {
  server.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    SendSuccess(res);
  });
  RefuseOtherMethods(server, "/api/health", "GET");
}

}  // namespace zevo::server
