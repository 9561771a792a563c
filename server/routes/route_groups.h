// The server's routes, one group a file. A new group (say, previews) is a
// new file with its own Add...Routes function, which adds its rows
// (route_rows.h), and one entry in kRouteGroups (all_routes.cpp).
#pragma once

#include "server/http/router.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_rows.h"
#include "server/routes/server_context.h"

namespace zevo::server {

using RouteGroup = void (*)(Router& server, ServerContext& context);

void AddHealthRoute(Router& server, ServerContext& context);  // GET /api/health
void AddApplianceRoute(Router& server, ServerContext& context);  // GET /api/appliance
void AddLoginRoutes(Router& server, ServerContext& context);  // /api/login, /api/logout
void AddSessionRoute(Router& server, ServerContext& context); // GET /api/session
void AddCallRoutes(Router& server, ServerContext& context);   // /api/call/..., /api/list
void AddPreviewRoutes(Router& server, ServerContext& context);  // /api/preview/...
void AddHistoryRoutes(Router& server, ServerContext& context);  // /api/history...
void AddStatusRoute(Router& server, ServerContext& context);   // GET /api/status
void AddSamplesRoute(Router& server, ServerContext& context);  // GET /api/samples
void AddServiceStartRoute(Router& server, ServerContext& context);  // POST /api/services/{name}/start
void AddLogRoute(Router& server, ServerContext& context);      // GET /api/log
void AddDescribeRoute(Router& server, ServerContext& context);  // GET /api/describe/...
void AddTokenRoutes(Router& server, ServerContext& context);  // /api/tokens...
void AddMetricsRoute(Router& server, ServerContext& context);  // GET /metrics
void AddPageRoutes(Router& server, ServerContext& context);   // GET / and the page's files

// Every group, in the order registered (the page's catch-all last).
void AddAllRoutes(Router& server, ServerContext& context);

}  // namespace zevo::server
