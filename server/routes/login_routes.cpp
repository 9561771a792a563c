// POST /api/login and POST /api/logout.
#include "server/http/client_network.h"
#include "server/http/json_reply.h"
#include "server/login/login_flow.h"
#include "server/login/session_cookie.h"
#include "server/metrics/server_metrics.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr char kWrongLogin[] = "wrong user name or password";

void RefuseThrottled(HttpResponse& res, long seconds, const std::string& why) {
  Json::Value extra(Json::objectValue);
  extra["retry_after"] = static_cast<Json::Int64>(seconds);
  res.SetHeader("Retry-After", std::to_string(seconds));
  Refuse(res, 429, why + std::to_string(seconds) + " seconds", extra);
}

metrics::LoginOutcome OutcomeOf(LoginVerdict verdict) {
  switch (verdict) {
    case LoginVerdict::kAccepted: return metrics::LoginOutcome::kAccepted;
    case LoginVerdict::kThrottled: return metrics::LoginOutcome::kThrottled;
    case LoginVerdict::kDeferred: return metrics::LoginOutcome::kDeferred;
    case LoginVerdict::kRefused: break;
  }
  return metrics::LoginOutcome::kRefused;
}

void Login(ServerContext& context, const HttpRequest& req, HttpResponse& res) {
  Json::Value body;
  if (!ReadJsonBody(req, res, &body)) return;
  if (!body.isObject() || !body["user"].isString() || !body["password"].isString()) {
    Refuse(res, 400, "the body must be {\"user\":\"...\",\"password\":\"...\"}");
    return;
  }
  const std::string user = body["user"].asString();
  const std::string oldId = SessionIdFromCookieHeader(req.HeaderValue("Cookie"));
  LoginAttempt attempt{user, body["password"].asString(), req.remoteAddress,
                       NetworkOf(req.remoteAddress), context.sessions.Holds(oldId, user)};
  // The shadow entry is read just before the password is checked (and only
  // for a login that gets that far): a password changed meanwhile ends the
  // session at its first request.
  std::string shadow;
  const LoginCheck check = [&context, &shadow](const std::string& name, const std::string& password,
                                               const std::string& address) {
    shadow = context.accounts.Of(name).shadow.fingerprint;
    return context.checkLogin(name, password, address);
  };
  LoginGuards guards{context.throttle, context.loginSlots, context.refusals, context.knownLogins,
                     context.loginRefusalTime};
  const LoginDecision decision = DecideLogin(guards, check, attempt);
  metrics::CountLogin(OutcomeOf(decision.verdict));
  switch (decision.verdict) {
    case LoginVerdict::kRefused:
      Refuse(res, 401, kWrongLogin);
      res.notBefore = decision.notBefore;
      return;
    case LoginVerdict::kThrottled:
      RefuseThrottled(res, decision.retrySeconds, "too many failed logins; try again in ");
      return;
    case LoginVerdict::kDeferred:
      RefuseThrottled(res, decision.retrySeconds, "too many logins at once; try again in ");
      return;
    case LoginVerdict::kAccepted:
      break;
  }
  // A session the browser still holds ends: one login, one session.
  if (!oldId.empty()) context.sessions.End(oldId);
  Session session;
  const std::string id = context.sessions.Start(user, shadow, &session);
  res.SetHeader("Set-Cookie", SessionCookie(id, context.tls));
  Json::Value data(Json::objectValue);
  data["user"] = session.user;
  data["csrf_token"] = session.csrfToken;
  SendSuccess(res, data);
}

void Logout(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  context.sessions.End(request.sessionId);
  res.SetHeader("Set-Cookie", ClearedSessionCookie(context.tls));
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
