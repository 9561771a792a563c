// GET /api/status: the services and the connected clients (status/).
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"
#include "status/appliance_status.h"

namespace zevo::server {

void AddStatusRoute(Router& server, ServerContext& context) {
  server.Get("/api/status", LoggedIn(context, [](const ApiRequest&, HttpResponse& res) {
               SendSuccess(res, status::ApplianceStatus(status::ApplianceSources()));
             }));
  RefuseOtherMethods(server, "/api/status", "GET");
}

}  // namespace zevo::server
