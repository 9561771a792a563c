#include "server/routes/api_pipeline.h"

#include <cctype>
#include <chrono>
#include <optional>

#include "base/server_log.h"
#include "dispatch/strict_json.h"
#include "server/http/client_network.h"
#include "server/http/json_reply.h"
#include "server/login/random_token.h"
#include "server/login/shadow_fingerprint.h"
#include "server/login/session_cookie.h"

namespace zevo::server {
namespace {

// The media type of a Content-Type header, without parameters or case.
std::string MediaType(const std::string& header) {
  std::string type = header.substr(0, header.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

// True for kLive; otherwise refuses as the state says (401 or 403).
bool Admit(SessionState state, const Session& session, const HttpRequest& req,
           HttpResponse& res) {
  const SessionRefusal refusal = RefusalFor(state, session, req.remoteAddress);
  if (refusal.status == 0) return true;
  Refuse(res, refusal.status, refusal.reason);
  return false;
}

// Finds the session or refuses with 401.
bool Authenticate(ServerContext& context, const HttpRequest& req, HttpResponse& res,
                  std::string* sessionId, Session* session) {
  *sessionId = SessionIdFromCookieHeader(req.HeaderValue("Cookie"));
  return Admit(CheckSession(context.sessions, context.accounts, *sessionId, session),
               *session, req, res);
}

constexpr char kBearerPrefix[] = "Bearer ";
// Stands in for the token in the throttle's records, kept by address.
constexpr char kTokenThrottleName[] = "(bearer token)";

enum class Bearer { kNone, kAdmitted, kRefused };

void RefuseToken(ServerContext& context, const HttpRequest& req, HttpResponse& res) {
  if (context.refusals.Count(req.remoteAddress, NetworkOf(req.remoteAddress), false)) {
    base::LogLogin(kTokenThrottleName, req.remoteAddress, "refused, unknown, revoked or expired");
  }
  res.SetHeader("WWW-Authenticate", "Bearer realm=\"zevo-admin\"");
  Refuse(res, 401, "unknown, revoked or expired token");
  // Answered as late as a wrong password, and throttled by address the same
  // way, apart from the logins: guessing tokens never locks a password login.
  res.notBefore = std::chrono::steady_clock::now() + context.loginRefusalTime;
}

// A request with "Authorization: Bearer TOKEN" acts as the token's user,
// checked as a session is at every request; kNone without the header.
Bearer AdmitBearer(ServerContext& context, const HttpRequest& req, HttpResponse& res,
                   std::string* user) {
  const std::string header = req.HeaderValue("Authorization");
  if (header.empty()) return Bearer::kNone;
  if (context.tokens == nullptr || context.tokenThrottle == nullptr ||
      header.compare(0, sizeof kBearerPrefix - 1, kBearerPrefix) != 0) {
    Refuse(res, 401, "the only authorization taken is Bearer TOKEN");
    return Bearer::kRefused;
  }
  const LoginThrottle::Admission admission =
      context.tokenThrottle->Begin(kTokenThrottleName, req.remoteAddress, true);
  if (!admission.admitted) {
    Json::Value extra(Json::objectValue);
    extra["retry_after"] = static_cast<Json::Int64>(admission.retrySeconds);
    res.SetHeader("Retry-After", std::to_string(admission.retrySeconds));
    Refuse(res, 429, "too many wrong tokens; try again in " +
                         std::to_string(admission.retrySeconds) + " seconds", extra);
    return Bearer::kRefused;
  }
  const std::optional<std::string> found =
      context.tokens->UserOf(header.substr(sizeof kBearerPrefix - 1));
  context.tokenThrottle->End(kTokenThrottleName, req.remoteAddress, found.has_value());
  if (!found) {
    RefuseToken(context, req, res);
    return Bearer::kRefused;
  }
  const AccountState account = context.accounts.Of(*found);
  if (account.shadow.fingerprint == kNoShadowEntry) {
    Refuse(res, 401, "the token's account no longer exists");
    return Bearer::kRefused;
  }
  // As PAM's account check would refuse the account a login.
  if (TodayUtc() >= account.shadow.accountEndsOn) {
    Refuse(res, 401, "the token's account has expired");
    return Bearer::kRefused;
  }
  if (!account.administrator) {
    Refuse(res, 403, "the token's account is no longer an administrator");
    return Bearer::kRefused;
  }
  *user = *found;
  return Bearer::kAdmitted;
}

// The caller: a bearer token's user, or a live session's, whose CSRF token
// a request that may change something must carry. False when refused (and
// answered).
bool AdmitCaller(ServerContext& context, const HttpRequest& req, HttpResponse& res,
                 bool needsCsrfToken, std::string* user, std::string* sessionId) {
  const Bearer bearer = AdmitBearer(context, req, res, user);
  if (bearer != Bearer::kNone) return bearer == Bearer::kAdmitted;
  Session session;
  if (!Authenticate(context, req, res, sessionId, &session)) return false;
  // No browser sends a bearer token by itself: only a session needs the token.
  if (needsCsrfToken && !TokensEqual(req.HeaderValue("X-CSRF-Token"), session.csrfToken)) {
    Refuse(res, 403, "missing or wrong CSRF token");
    return false;
  }
  *user = session.user;
  return true;
}

}  // namespace

bool ReadJsonBody(const HttpRequest& req, HttpResponse& res, Json::Value* body) {
  *body = Json::Value();
  if (req.body.empty()) return true;
  if (MediaType(req.HeaderValue("Content-Type")) != "application/json") {
    Refuse(res, 415, "the body must be application/json");
    return false;
  }
  std::string error;
  if (!dispatch::ParseStrictJson(req.body, body, &error)) {
    Refuse(res, 400, "the body is not valid JSON: " + error);
    return false;
  }
  return true;
}

HttpHandler LoggedIn(ServerContext& context, ApiHandler handler) {
  return [&context, handler](const HttpRequest& req, HttpResponse& res) {
    std::string user;
    std::string sessionId;
    if (!AdmitCaller(context, req, res, false, &user, &sessionId)) return;
    handler(ApiRequest{req, user, sessionId, false, Json::Value(), req.remoteAddress}, res);
  };
}

HttpHandler LoggedInWithJsonBody(ServerContext& context, ApiHandler handler) {
  return [&context, handler](const HttpRequest& req, HttpResponse& res) {
    std::string user;
    std::string sessionId;
    if (!AdmitCaller(context, req, res, true, &user, &sessionId)) return;
    ApiRequest request{req, user, sessionId, !req.body.empty(), Json::Value(),
                       req.remoteAddress};
    if (!ReadJsonBody(req, res, &request.body)) return;
    handler(request, res);
  };
}

}  // namespace zevo::server
