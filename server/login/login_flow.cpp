#include "server/login/login_flow.h"

#include "base/server_log.h"

namespace zevo::server {
namespace {

// When all login slots are taken: about the time one refused login takes.
constexpr long kBusyRetrySeconds = 2;

// A refusal without a check: logged at most once a minute per address,
// with the count of such refusals since that address's last line.
LoginDecision RefuseUnchecked(LoginGuards& guards, const LoginAttempt& attempt,
                              const std::string& why, LoginVerdict verdict, long retrySeconds) {
  long count = 0;
  if (guards.refusals.Count(attempt.address, &count)) {
    base::LogLogin(attempt.user, attempt.address,
             why + " (" + std::to_string(count) +
                 " refused unchecked from this address since its last such line)");
  }
  return LoginDecision{verdict, retrySeconds, {}};
}

const char* ThrottleReason(LoginThrottle::Refusal refusal) {
  switch (refusal) {
    case LoginThrottle::Refusal::kNameBusy:
      return "deferred, this name is being checked for another login";
    case LoginThrottle::Refusal::kNameSpaced:
      return "throttled, many failures of this name from all addresses";
    case LoginThrottle::Refusal::kPair:
    case LoginThrottle::Refusal::kNone:
      break;
  }
  return "throttled";
}

}  // namespace

LoginDecision DecideLogin(LoginGuards& guards, const LoginCheck& check,
                          const LoginAttempt& attempt) {
  const std::string& user = attempt.user;
  const std::string& address = attempt.address;
  // Not remembered by the throttle either, whose memory stays bounded by
  // short names.
  if (user.empty() || user.size() > kMaxUserName || attempt.password.size() > kMaxPassword) {
    return RefuseUnchecked(guards, attempt, "refused, no account has such a name",
                           LoginVerdict::kRefused, 0);
  }
  AddressPlace place(guards.slots, address);
  if (!place.held()) {
    return RefuseUnchecked(guards, attempt, "deferred, too many logins at once from this address",
                           LoginVerdict::kDeferred, kBusyRetrySeconds);
  }
  const bool known = attempt.holdsSession || guards.known.Knows(user, address);
  CheckSlot slot(guards.slots, known);
  if (!slot.held()) {
    return RefuseUnchecked(guards, attempt, "deferred, too many logins at once",
                           LoginVerdict::kDeferred, kBusyRetrySeconds);
  }
  const LoginThrottle::Admission admission = guards.throttle.Begin(user, address, known);
  if (!admission.admitted) {
    const bool busy = admission.refusal == LoginThrottle::Refusal::kNameBusy;
    return RefuseUnchecked(guards, attempt, ThrottleReason(admission.refusal),
                           busy ? LoginVerdict::kDeferred : LoginVerdict::kThrottled,
                           admission.retrySeconds);
  }
  const auto start = std::chrono::steady_clock::now();
  LoginResult result = LoginResult::kRejected;
  try {
    result = check(user, attempt.password, address);
  } catch (...) {
    guards.throttle.End(user, address, false);
    throw;
  }
  slot.Give();
  const std::string how = std::string(known ? ", known" : "") +
                          (attempt.step > 1 ? ", step " + std::to_string(attempt.step) : "");
  if (result == LoginResult::kPrompted) {
    guards.throttle.Pause(user, address);
    base::LogLogin(user, address, "asked for another answer" + how);
    // Answered, and the address's place held, as a refusal is: the time of
    // a prompt tells nothing of the answers before it.
    const LoginDecision prompted{LoginVerdict::kPrompted, 0, start + guards.rejectionTime};
    place.HoldUntil(prompted.notBefore);
    return prompted;
  }
  guards.throttle.End(user, address, result == LoginResult::kAccepted);
  LoginDecision decision{LoginVerdict::kRefused, 0, start + guards.rejectionTime};
  switch (result) {
    case LoginResult::kAccepted:
      guards.known.Remember(user, address);
      base::LogLogin(user, address, "accepted" + how);
      return LoginDecision{LoginVerdict::kAccepted, 0, {}};
    case LoginResult::kNotAdministrator:
      base::LogLogin(user, address, "refused, right password but not an administrator" + how);
      break;
    case LoginResult::kRejected:
      base::LogLogin(user, address, "refused, wrong name or password" + how);
      break;
    case LoginResult::kPrompted:
      break;  // answered above
  }
  // The address's place stays taken until the reply goes out.
  place.HoldUntil(decision.notBefore);
  return decision;
}

}  // namespace zevo::server
