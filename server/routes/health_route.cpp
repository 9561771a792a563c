// GET /api/health: the server answers, no login needed.
#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {

void AddHealthRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/api/health", Access::kPublic,
       [](const ApiRequest&, HttpResponse& res) { SendSuccess(res); }, Lane::kAtOnce},
  });
}

}  // namespace zevo::server
