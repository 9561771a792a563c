// POST /api/login (its first step, and the answers to PAM's further
// prompts) and POST /api/logout.
#include <chrono>
#include <memory>
#include <optional>

#include "base/server_log.h"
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
// When every place for a login waiting on its next answer is taken.
constexpr long kStepsBusyRetrySeconds = 2;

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
    case LoginVerdict::kRefused:
    case LoginVerdict::kPrompted: break;
  }
  return metrics::LoginOutcome::kRefused;
}

// What the body asks: a login's first step (user and password) or its next
// answer (step and answer).
struct LoginBody {
  bool valid = false;
  bool answers = false;  // {"step","answer"}
  std::string user;      // or the step token
  std::string secret;    // the password or the answer
};

LoginBody ReadLoginBody(const Json::Value& body) {
  LoginBody login;
  if (!body.isObject()) return login;
  const bool first = body["user"].isString() && body["password"].isString();
  const bool next = !first && !body.isMember("user") && body["step"].isString() &&
                    body["answer"].isString();
  login.valid = first || next;
  login.answers = next;
  login.user = next ? body["step"].asString() : first ? body["user"].asString() : "";
  login.secret = next ? body["answer"].asString() : first ? body["password"].asString() : "";
  return login;
}

// A step token that is unknown, spent, expired or another address's: the
// reply of a wrong answer, at the same time after the request.
void RefuseStep(ServerContext& context, const HttpRequest& req, HttpResponse& res) {
  if (context.refusals.Count(req.remoteAddress, NetworkOf(req.remoteAddress), false)) {
    base::LogLogin("(step)", req.remoteAddress, "refused, no such step");
  }
  metrics::CountLogin(metrics::LoginOutcome::kRefused);
  Refuse(res, 401, kWrongLogin);
  res.notBefore = std::chrono::steady_clock::now() + context.loginRefusalTime;
}

// When the PAM stack may ask more than the password, a first step that PAM
// refused becomes a decoy: the prompt a real one is asked, whose answer is
// refused in turn, so that neither the reply, its time, nor the throttle's
// count tells a name with a second factor (pam_oath prompts only those)
// from any other.
bool BecomesDecoy(ServerContext& context, const std::string& user, PendingLogin* pending,
                  LoginStep* step) {
  if (step->asking || step->result == LoginResult::kAccepted || context.decoys == nullptr) {
    return false;
  }
  const std::optional<LoginStep> decoy = context.decoys->For(user);
  if (!decoy) return false;
  *step = *decoy;
  pending->dialog.reset();
  pending->decoy = true;
  return true;
}

// The check of one step: the first starts the conversation (or checks the
// password alone, without a relay), a later one answers its prompt. On
// kPrompted, `*pending` holds the login that waits for its next answer.
LoginCheck StepCheck(ServerContext& context, std::unique_ptr<PendingLogin>* pending,
                     LoginStep* step) {
  return [&context, pending, step](const std::string& name, const std::string& secret,
                                   const std::string& address) {
    if (*pending && (*pending)->decoy) {
      *step = LoginStep{};
    } else if (*pending && (*pending)->dialog) {
      *step = (*pending)->dialog->Answer(secret);
    } else {
      // The shadow entry is read just before the password is checked (and
      // only for a login that gets that far): a password changed meanwhile
      // ends the session at its first request.
      *pending = std::make_unique<PendingLogin>();
      (*pending)->user = name;
      (*pending)->address = address;
      (*pending)->shadow = context.accounts.Of(name).shadow.fingerprint;
      if (!context.startDialog || context.loginSteps == nullptr) {
        return context.checkLogin(name, secret, address);
      }
      (*pending)->dialog = context.startDialog(name, secret, address, step);
      if (BecomesDecoy(context, name, pending->get(), step)) return LoginResult::kPrompted;
      // Only the first prompt after the password is a decoy's model.
      if (step->asking && context.decoys != nullptr) context.decoys->Saw(name, *step);
    }
    return step->asking ? LoginResult::kPrompted : step->result;
  };
}

// PAM's next prompt: the login waits under a new step token.
void SendPrompt(ServerContext& context, std::unique_ptr<PendingLogin> pending, bool known,
                const LoginStep& step, const LoginDecision& decision, HttpResponse& res) {
  ++pending->step;
  // As late as a refusal: a decoy is one.
  res.notBefore = decision.notBefore;
  const std::string token = context.loginSteps->Keep(std::move(*pending), known);
  if (token.empty()) {
    RefuseThrottled(res, kStepsBusyRetrySeconds, "too many logins at once; try again in ");
    return;
  }
  Json::Value data(Json::objectValue);
  data["prompt"] = step.prompt;
  data["echo"] = step.echo;
  data["step"] = token;
  data["messages"] = Json::Value(Json::arrayValue);
  for (const std::string& message : step.messages) data["messages"].append(message);
  SendSuccess(res, data);
}

void Login(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  const HttpRequest& req = request.http;
  Json::Value body;
  if (!ReadJsonBody(req, res, &body)) return;
  const LoginBody login = ReadLoginBody(body);
  const bool relays = context.startDialog && context.loginSteps != nullptr;
  if (!login.valid || (login.answers && !relays)) {
    Refuse(res, 400,
           "the body must be {\"user\":\"...\",\"password\":\"...\"} or "
           "{\"step\":\"...\",\"answer\":\"...\"}");
    return;
  }
  std::unique_ptr<PendingLogin> pending;
  if (login.answers) {
    pending = context.loginSteps->Take(login.user, req.remoteAddress);
    if (!pending) return RefuseStep(context, req, res);
  }
  const std::string user = pending ? pending->user : login.user;
  const std::string oldId = SessionIdFromCookieHeader(req.HeaderValue("Cookie"));
  LoginAttempt attempt{user,
                       login.secret,
                       req.remoteAddress,
                       NetworkOf(req.remoteAddress),
                       context.sessions.Holds(oldId, user),
                       pending ? pending->step : 1};
  const bool known = attempt.holdsSession || context.knownLogins.Knows(user, req.remoteAddress);
  LoginStep step;
  const LoginCheck check = StepCheck(context, &pending, &step);
  LoginGuards guards{context.throttle, context.loginSlots, context.refusals, context.knownLogins,
                     context.loginRefusalTime};
  const LoginDecision decision = DecideLogin(guards, check, attempt);
  if (decision.verdict == LoginVerdict::kPrompted) {
    return SendPrompt(context, std::move(pending), known, step, decision, res);
  }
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
    case LoginVerdict::kPrompted:
      break;
  }
  // A session the browser still holds ends: one login, one session.
  if (!oldId.empty()) context.sessions.End(oldId);
  Session session;
  const std::string id = context.sessions.Start(user, pending ? pending->shadow : "", &session);
  res.SetHeader("Set-Cookie", SessionCookie(id, context.listener.tls));
  Json::Value data(Json::objectValue);
  data["user"] = session.user;
  data["csrf_token"] = session.csrfToken;
  if (!step.messages.empty()) {
    for (const std::string& message : step.messages) data["messages"].append(message);
  }
  SendSuccess(res, data);
}

void Logout(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  context.sessions.End(request.sessionId);
  res.SetHeader("Set-Cookie", ClearedSessionCookie(context.listener.tls));
  SendSuccess(res);
}

}  // namespace

void AddLoginRoutes(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"POST", "/api/login", Access::kPublic, WithContext(context, Login), Lane::kLogins},
      {"POST", "/api/logout", Access::kAdministrator, WithContext(context, Logout)},
  });
}

}  // namespace zevo::server
