#include "server/routes/api_pipeline.h"

#include <cctype>

#include "dispatch/strict_json.h"
#include "server/http/json_reply.h"
#include "server/login/random_token.h"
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
  return Admit(CheckSession(context.sessions, context.passwordChanges, *sessionId, session),
               *session, req, res);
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
    std::string sessionId;
    Session session;
    if (!Authenticate(context, req, res, &sessionId, &session)) return;
    handler(ApiRequest{req, session.user, sessionId, false, Json::Value(), req.remoteAddress}, res);
  };
}

HttpHandler LoggedInWithJsonBody(ServerContext& context, ApiHandler handler) {
  return [&context, handler](const HttpRequest& req, HttpResponse& res) {
    std::string sessionId;
    Session session;
    if (!Authenticate(context, req, res, &sessionId, &session)) return;
    if (!TokensEqual(req.HeaderValue("X-CSRF-Token"), session.csrfToken)) {
      Refuse(res, 403, "missing or wrong CSRF token");
      return;
    }
    // Only a request that carries the token may end the session for a lost
    // membership: a forged one must not log the administrator out.
    if (!Admit(CheckMembership(context.sessions, context.isAdministrator, sessionId, session),
               session, req, res)) {
      return;
    }
    ApiRequest request{req, session.user, sessionId, !req.body.empty(), Json::Value(),
                       req.remoteAddress};
    if (!ReadJsonBody(req, res, &request.body)) return;
    handler(request, res);
  };
}

}  // namespace zevo::server
