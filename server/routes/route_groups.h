// The server's routes, one group a file. A new group (say, previews) is a
// new file with its own Add...Routes function and one row in kRouteGroups
// (all_routes.cpp); its handlers reuse the pipeline (api_pipeline.h).
#pragma once

#include "server/http/router.h"
#include "server/routes/api_pipeline.h"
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
void AddLogRoute(Router& server, ServerContext& context);      // GET /api/log
void AddDescribeRoute(Router& server, ServerContext& context);  // GET /api/describe/...
void AddTokenRoutes(Router& server, ServerContext& context);  // /api/tokens...
void AddMetricsRoute(Router& server, ServerContext& context);  // GET /metrics
void AddPageRoutes(Router& server, ServerContext& context);   // GET / and the page's files

// Every group, in the order registered (the page's catch-all last).
void AddAllRoutes(Router& server, ServerContext& context);

// Answers 405, with an Allow header naming `allowed`, to every other method
// on `pattern`.
void RefuseOtherMethods(Router& server, const std::string& pattern,
                        const std::string& allowed);

// A route of the API: the server's context and a request that passed the
// pipeline (api_pipeline.h).
using ApiRoute = void (*)(ServerContext& context, const ApiRequest& request,
                          HttpResponse& res);

// GET `pattern` for a logged-in session (LoggedIn); 405 to every other method.
void AddLoggedInGet(Router& server, ServerContext& context, const std::string& pattern,
                    ApiRoute route);

// POST `pattern` with the session's CSRF token and a JSON body
// (LoggedInWithJsonBody); 405 to every other method.
void AddLoggedInPost(Router& server, ServerContext& context, const std::string& pattern,
                     ApiRoute route);

// The same, with `quick` tried first on the connections' thread
// (router.h): for requests it can answer from memory.
void AddLoggedInPostTryingAtOnce(Router& server, ServerContext& context,
                                 const std::string& pattern, QuickHandler quick, ApiRoute route);

}  // namespace zevo::server
