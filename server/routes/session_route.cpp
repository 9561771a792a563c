// GET /api/session: who the session cookie belongs to, and its CSRF token.
// The page keeps the token in memory only; after a reload it asks here
// instead of storing it in the browser. A cross-site page cannot read the
// answer (no CORS headers) and never sends the cookie (SameSite=Strict).
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

void ShowSession(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  const std::optional<Session> session = context.sessions.Use(request.sessionId);
  if (!session) {
    Refuse(res, 401, "not logged in");
    return;
  }
  Json::Value data(Json::objectValue);
  data["user"] = session->user;
  data["csrf_token"] = session->csrfToken;
  SendSuccess(res, data);
}

}  // namespace

void AddSessionRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/api/session", Access::kAdministrator, WithContext(context, ShowSession)},
  });
}

}  // namespace zevo::server
