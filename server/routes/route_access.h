// The check that each route's access (router.h's Access) stands for, around
// the route's handler: nothing for a public route, the pipeline's login
// checks for an administrator's (api_pipeline.h), the metrics' token.
#pragma once

#include <string>

#include "server/http/router.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/server_context.h"

namespace zevo::server {

// `handler` behind the check of `access` for requests of `method` (GET or
// POST): a refused request is answered with the refusal and never reaches it.
HttpHandler Guarded(ServerContext& context, Access access, const std::string& method,
                    ApiHandler handler);

}  // namespace zevo::server
