// The decision on one login, apart from the HTTP server that carries it:
// the bounds on what is checked at all (the length of the name, the slots,
// the throttle), the password check, and the log line of each outcome. The
// route reads the body, holds the reply of a refusal until its time and,
// for an accepted login, starts the session.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "server/login/known_logins.h"
#include "server/login/login_slots.h"
#include "server/login/login_throttle.h"
#include "server/login/pam_login.h"
#include "server/login/refusal_summary.h"

namespace zevo::server {

// Checks a user name and password from a client address, at once (the
// refusal's delay is the flow's); CheckLoginNow (PAM) in the real server.
using LoginCheck = std::function<LoginResult(const std::string& user, const std::string& password,
                                             const std::string& address)>;

// What limits the logins, shared by every login of the server.
struct LoginGuards {
  LoginThrottle& throttle;
  LoginSlots& slots;
  RefusalSummary& refusals;  // the log of refusals made without a check
  KnownLogins& known;        // where each user logged in lately
  // Every checked refusal is answered this long after its check began,
  // whatever the check took, so that its timing tells nothing.
  std::chrono::milliseconds rejectionTime{kDefaultRejectionTime};
};

struct LoginAttempt {
  std::string user;
  std::string password;
  std::string address;         // the client's
  bool holdsSession = false;   // the request carries a live session of `user`
  int step = 1;                // 2 and on: the answer to a further prompt of PAM
};

enum class LoginVerdict {
  kAccepted,   // a session may start
  kRefused,    // wrong name or password, or no administrator: never told which
  kThrottled,  // too many failures of this name
  kDeferred,   // too many logins at once, from this address or in all
  kPrompted,   // PAM asks more: the login waits for the next answer
};

struct LoginDecision {
  LoginVerdict verdict = LoginVerdict::kRefused;
  long retrySeconds = 0;  // kThrottled and kDeferred: when to try again
  // A checked refusal or a prompt: its reply goes out no sooner than this.
  std::chrono::steady_clock::time_point notBefore{};
};

// Longer names and passwords are no account's: refused unchecked.
constexpr size_t kMaxUserName = 256;
constexpr size_t kMaxPassword = 4096;

// Decides the login (or one step of it: `attempt.password` is then the
// answer to PAM's latest prompt) and logs it. Waits only for the check itself; a
// refusal's delay is the caller's to wait out (notBefore), after the check
// slot was given back.
LoginDecision DecideLogin(LoginGuards& guards, const LoginCheck& check,
                          const LoginAttempt& attempt);

}  // namespace zevo::server
