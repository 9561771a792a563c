// The server's routes, one group a file. A new group (say, previews) is a
// new file with its own Add...Routes function and one row in kRouteGroups
// (all_routes.cpp); its handlers reuse the pipeline (api_pipeline.h).
#pragma once

#include <httplib.h>

#include "server/http/api_pipeline.h"
#include "server/serve/server_context.h"

namespace zevo::server {

using RouteGroup = void (*)(httplib::Server& server, ServerContext& context);

void AddHealthRoute(httplib::Server& server, ServerContext& context);  // GET /api/health
void AddLoginRoutes(httplib::Server& server, ServerContext& context);  // /api/login, /api/logout
void AddSessionRoute(httplib::Server& server, ServerContext& context); // GET /api/session
void AddCallRoutes(httplib::Server& server, ServerContext& context);   // /api/call/..., /api/list
void AddPreviewRoutes(httplib::Server& server, ServerContext& context);  // /api/preview/...
void AddHistoryRoutes(httplib::Server& server, ServerContext& context);  // /api/history...
void AddStatusRoute(httplib::Server& server, ServerContext& context);   // GET /api/status
void AddLogRoute(httplib::Server& server, ServerContext& context);      // GET /api/log
void AddDescribeRoute(httplib::Server& server, ServerContext& context);  // GET /api/describe/...
void AddPageRoutes(httplib::Server& server, ServerContext& context);   // GET / and the page's files

// Every group, in the order registered (the page's catch-all last).
void AddAllRoutes(httplib::Server& server, ServerContext& context);

// Answers 405, with an Allow header naming `allowed`, to every other method
// on `pattern`.
void RefuseOtherMethods(httplib::Server& server, const std::string& pattern,
                        const std::string& allowed);

// A route of the API: the server's context and a request that passed the
// pipeline (api_pipeline.h).
using ApiRoute = void (*)(ServerContext& context, const ApiRequest& request,
                          httplib::Response& res);

// GET `pattern` for a logged-in session (LoggedIn); 405 to every other method.
void AddLoggedInGet(httplib::Server& server, ServerContext& context, const std::string& pattern,
                    ApiRoute route);

// POST `pattern` with the session's CSRF token and a JSON body
// (LoggedInWithJsonBody); 405 to every other method.
void AddLoggedInPost(httplib::Server& server, ServerContext& context, const std::string& pattern,
                     ApiRoute route);

}  // namespace zevo::server
