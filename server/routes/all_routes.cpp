#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr RouteGroup kRouteGroups[] = {
    AddHealthRoute,
    AddApplianceRoute,
    AddLoginRoutes,
    AddSessionRoute,
    AddCallRoutes,
    AddPreviewRoutes,
    AddHistoryRoutes,
    AddStatusRoute,
    AddLogRoute,
    AddDescribeRoute,
    AddTokenRoutes,
    AddMetricsRoute,
    AddPageRoutes,  // last: it answers every GET no other route took
};

// `route` as a handler of the pipeline, given the context.
ApiHandler ContextRoute(ServerContext& context, ApiRoute route) {
  return [&context, route](const ApiRequest& request, HttpResponse& res) {
    route(context, request, res);
  };
}

}  // namespace

void AddAllRoutes(Router& server, ServerContext& context) {
  for (RouteGroup group : kRouteGroups) group(server, context);
}

void RefuseOtherMethods(Router& server, const std::string& pattern,
                        const std::string& allowed) {
  const HttpHandler refuse = [allowed](const HttpRequest& req, HttpResponse& res) {
    res.SetHeader("Allow", allowed);
    Refuse(res, 405, "method " + req.method + " is not allowed here; use " + allowed);
  };
  if (allowed != "GET") server.Get(pattern, refuse, Lane::kAtOnce);
  if (allowed != "POST") server.Post(pattern, refuse, Lane::kAtOnce);
  server.Put(pattern, refuse, Lane::kAtOnce);
  server.Patch(pattern, refuse, Lane::kAtOnce);
  server.Delete(pattern, refuse, Lane::kAtOnce);
  server.Options(pattern, refuse, Lane::kAtOnce);
}

void AddLoggedInGet(Router& server, ServerContext& context, const std::string& pattern,
                    ApiRoute route) {
  server.Get(pattern, LoggedIn(context, ContextRoute(context, route)));
  RefuseOtherMethods(server, pattern, "GET");
}

void AddLoggedInPost(Router& server, ServerContext& context, const std::string& pattern,
                     ApiRoute route) {
  server.Post(pattern, LoggedInWithJsonBody(context, ContextRoute(context, route)));
  RefuseOtherMethods(server, pattern, "POST");
}

void AddLoggedInPostTryingAtOnce(Router& server, ServerContext& context,
                                 const std::string& pattern, QuickHandler quick, ApiRoute route) {
  server.PostTryingAtOnce(pattern, std::move(quick),
                          LoggedInWithJsonBody(context, ContextRoute(context, route)));
  RefuseOtherMethods(server, pattern, "POST");
}

}  // namespace zevo::server
