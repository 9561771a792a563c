// The decision on one login, apart from the HTTP server that carries it:
// the bounds on what is checked at all (the length of the name, the slots,
// the throttle), the password check, and the log line of each outcome. The
// route reads the body and, for an accepted login, starts the session.
#pragma once

#include <functional>
#include <string>

#include "server/login/login_slots.h"
#include "server/login/login_throttle.h"
#include "server/login/pam_login.h"
#include "server/login/refusal_summary.h"

namespace zevo::server {

// Checks a user name and password from a client address; CheckLogin (PAM)
// in the real server.
using LoginCheck = std::function<LoginResult(const std::string& user, const std::string& password,
                                             const std::string& address)>;

// What limits the logins, shared by every login of the server.
struct LoginGuards {
  LoginThrottle& throttle;
  LoginSlots& slots;
  RefusalSummary& refusals;  // the log of refusals made without a check
};

enum class LoginVerdict {
  kAccepted,   // a session may start
  kRefused,    // wrong name or password, or no administrator: never told which
  kThrottled,  // too many failures of this name from this address
  kDeferred,   // too many logins at once, from this address or in all
};

struct LoginDecision {
  LoginVerdict verdict = LoginVerdict::kRefused;
  long retrySeconds = 0;  // kThrottled and kDeferred: when to try again
};

// Longer names and passwords are no account's: refused unchecked.
constexpr size_t kMaxUserName = 256;
constexpr size_t kMaxPassword = 4096;

// Decides the login of `user` with `password` from `address` and logs it.
// May wait: for the check, and for the throttle's slowing of a name.
LoginDecision DecideLogin(LoginGuards& guards, const LoginCheck& check, const std::string& user,
                          const std::string& password, const std::string& address);

}  // namespace zevo::server
