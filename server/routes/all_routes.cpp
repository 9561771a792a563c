#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr RouteGroup kRouteGroups[] = {
    AddHealthRoute,
    AddLoginRoutes,
    AddSessionRoute,
    AddCallRoutes,
    AddPreviewRoutes,
    AddHistoryRoutes,
    AddPageRoutes,  // last: it answers every GET no other route took
};

}  // namespace

void AddAllRoutes(Router& server, ServerContext& context) {
  for (RouteGroup group : kRouteGroups) group(server, context);
}

void RefuseOtherMethods(Router& server, const std::string& pattern,
                        const std::string& allowed) {
  const HttpHandler refuse = [allowed](const HttpRequest& req, HttpResponse& res) {
    res.set_header("Allow", allowed);
    Refuse(res, 405, "method " + req.method + " is not allowed here; use " + allowed);
  };
  if (allowed != "GET") server.Get(pattern, refuse, Lane::kAtOnce);
  if (allowed != "POST") server.Post(pattern, refuse, Lane::kAtOnce);
  server.Put(pattern, refuse, Lane::kAtOnce);
  server.Patch(pattern, refuse, Lane::kAtOnce);
  server.Delete(pattern, refuse, Lane::kAtOnce);
  server.Options(pattern, refuse, Lane::kAtOnce);
}

}  // namespace zevo::server
