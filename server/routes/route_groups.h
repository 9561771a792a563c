// The server's routes, one group a file. A new group (say, previews) is a
// new file with its own Add...Routes function and one row in kRouteGroups
// (all_routes.cpp); its handlers reuse the pipeline (api_pipeline.h).
#pragma once

#include "server/http/router.h"

#include "server/serve/server_context.h"

namespace zevo::server {

using RouteGroup = void (*)(Router& server, ServerContext& context);

void AddHealthRoute(Router& server, ServerContext& context);  // GET /api/health
void AddLoginRoutes(Router& server, ServerContext& context);  // /api/login, /api/logout
void AddSessionRoute(Router& server, ServerContext& context); // GET /api/session
void AddCallRoutes(Router& server, ServerContext& context);   // /api/call/..., /api/list
void AddPreviewRoutes(Router& server, ServerContext& context);  // /api/preview/...
void AddHistoryRoutes(Router& server, ServerContext& context);  // /api/history...
void AddPageRoutes(Router& server, ServerContext& context);   // GET / and the page's files

// Every group, in the order registered (the page's catch-all last).
void AddAllRoutes(Router& server, ServerContext& context);

// Answers 405, with an Allow header naming `allowed`, to every other method
// on `pattern`.
void RefuseOtherMethods(Router& server, const std::string& pattern,
                        const std::string& allowed);

}  // namespace zevo::server
