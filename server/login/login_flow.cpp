#include "server/login/login_flow.h"

#include <thread>

#include "base/server_log.h"

namespace zevo::server {
namespace {

// When all login slots are taken: about the time one refused login takes.
constexpr long kBusyRetrySeconds = 2;

// A refusal without a check: logged at most once a minute per address,
// with the count of such refusals since that address's last line.
LoginDecision RefuseUnchecked(LoginGuards& guards, const std::string& user,
                              const std::string& address, const std::string& why,
                              LoginVerdict verdict, long retrySeconds) {
  long count = 0;
  if (guards.refusals.Count(address, &count)) {
    base::LogLogin(user, address,
             why + " (" + std::to_string(count) +
                 " refused unchecked from this address since its last such line)");
  }
  return LoginDecision{verdict, retrySeconds};
}

}  // namespace

LoginDecision DecideLogin(LoginGuards& guards, const LoginCheck& check, const std::string& user,
                          const std::string& password, const std::string& address) {
  // Not remembered by the throttle either, whose memory stays bounded by
  // short names.
  if (user.empty() || user.size() > kMaxUserName || password.size() > kMaxPassword) {
    return RefuseUnchecked(guards, user, address, "refused, no account has such a name",
                           LoginVerdict::kRefused, 0);
  }
  const LoginSlot slot(guards.slots, address);
  if (!slot.held()) {
    const bool fromAddress = slot.take() == LoginSlots::Take::kAddressBusy;
    return RefuseUnchecked(guards, user, address,
                           fromAddress ? "deferred, too many logins at once from this address"
                                       : "deferred, too many logins at once",
                           LoginVerdict::kDeferred, kBusyRetrySeconds);
  }
  const LoginThrottle::Admission admission = guards.throttle.Begin(user, address);
  if (!admission.admitted) {
    return RefuseUnchecked(guards, user, address, "throttled", LoginVerdict::kThrottled,
                           admission.retrySeconds);
  }
  LoginResult result = LoginResult::kRejected;
  try {
    if (admission.delay.count() > 0) std::this_thread::sleep_for(admission.delay);
    result = check(user, password, address);
  } catch (...) {
    guards.throttle.End(user, address, false);
    throw;
  }
  guards.throttle.End(user, address, result == LoginResult::kAccepted);
  const char* slowed = admission.delay.count() > 0 ? ", slowed: many failures of this name" : "";
  switch (result) {
    case LoginResult::kAccepted:
      base::LogLogin(user, address, std::string("accepted") + slowed);
      return LoginDecision{LoginVerdict::kAccepted, 0};
    case LoginResult::kNotAdministrator:
      base::LogLogin(user, address, std::string("refused, right password but not an administrator") + slowed);
      break;
    case LoginResult::kRejected:
      base::LogLogin(user, address, std::string("refused, wrong name or password") + slowed);
      break;
  }
  return LoginDecision{LoginVerdict::kRefused, 0};
}

}  // namespace zevo::server
