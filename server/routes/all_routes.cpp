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
    AddServiceStartRoute,
    AddSamplesRoute,
    AddLogRoute,
    AddDescribeRoute,
    AddTokenRoutes,
    AddMetricsRoute,
    AddPageRoutes,  // last: it answers every GET no other route took
};

}  // namespace

void AddAllRoutes(Router& server, ServerContext& context) {
  for (RouteGroup group : kRouteGroups) group(server, context);
}

}  // namespace zevo::server
