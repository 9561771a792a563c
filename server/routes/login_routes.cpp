// POST /api/login and POST /api/logout.
#include "server/http/api_pipeline.h"
#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"
#include "server/login/session_cookie.h"

namespace zevo::server {
namespace {

// Longer names are no account's: refused like a wrong password, unchecked.
constexpr size_t kMaxUserName = 256;
constexpr size_t kMaxPassword = 4096;

constexpr char kWrongLogin[] = "wrong user name or password";

// When all login slots are taken: about the time one refused login takes.
constexpr long kBusyRetrySeconds = 2;

void RefuseThrottled(HttpResponse& res, long seconds, const std::string& why) {
  Json::Value extra(Json::objectValue);
  extra["retry_after"] = static_cast<Json::Int64>(seconds);
  res.set_header("Retry-After", std::to_string(seconds));
  Refuse(res, 429, why + std::to_string(seconds) + " seconds", extra);
}

void Login(ServerContext& context, const HttpRequest& req, HttpResponse& res) {
  Json::Value body;
  if (!ReadJsonBody(req, res, &body)) return;
  if (!body.isObject() || !body["user"].isString() || !body["password"].isString()) {
    Refuse(res, 400, "the body must be {\"user\":\"...\",\"password\":\"...\"}");
    return;
  }
  const std::string user = body["user"].asString();
  const std::string password = body["password"].asString();

  // No account has such a name or password: refused unchecked, and not
  // remembered by the throttle, whose memory stays bounded by short names.
  if (user.empty() || user.size() > kMaxUserName || password.size() > kMaxPassword) {
    LogLogin(user, "refused");
    Refuse(res, 401, kWrongLogin);
    return;
  }
  const long locked = context.throttle.SecondsLocked(user);
  if (locked > 0) {
    LogLogin(user, "throttled");
    RefuseThrottled(res, locked, "too many failed logins; try again in ");
    return;
  }
  const LoginSlot slot(context.loginSlots);
  if (!slot.held()) {
    LogLogin(user, "deferred, too many logins at once");
    RefuseThrottled(res, kBusyRetrySeconds, "too many logins at once; try again in ");
    return;
  }
  const LoginResult result = context.checkLogin(user, password);
  if (result == LoginResult::kRejected) {
    context.throttle.RecordFailure(user);
    LogLogin(user, "refused");
    Refuse(res, 401, kWrongLogin);
    return;
  }
  if (result == LoginResult::kNotAdministrator) {
    LogLogin(user, "not an administrator");
    Refuse(res, 403, "this account may not administer the appliance");
    return;
  }

  context.throttle.RecordSuccess(user);
  // A session the browser still holds ends: one login, one session.
  const std::string oldId = SessionIdFromCookieHeader(req.get_header_value("Cookie"));
  if (!oldId.empty()) context.sessions.End(oldId);
  Session session;
  const std::string id = context.sessions.Start(user, &session);
  res.set_header("Set-Cookie", SessionCookie(id, context.tls));
  LogLogin(user, "accepted");
  Json::Value data(Json::objectValue);
  data["user"] = session.user;
  data["csrf_token"] = session.csrfToken;
  SendSuccess(res, data);
}

void Logout(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  context.sessions.End(request.sessionId);
  res.set_header("Set-Cookie", ClearedSessionCookie(context.tls));
  SendSuccess(res);
}

}  // namespace

void AddLoginRoutes(Router& server, ServerContext& context) {
  server.Post("/api/login", [&context](const HttpRequest& req, HttpResponse& res) {
    Login(context, req, res);
  }, Lane::kLogins);
  RefuseOtherMethods(server, "/api/login", "POST");

  AddLoggedInPost(server, context, "/api/logout", Logout);
}

}  // namespace zevo::server
