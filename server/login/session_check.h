// Whether a session still stands for what it was given, asked at every
// request: the shadow entry its user logged in with (a new password by any
// tool, a lock, a forced expiry end it), the account's own state as PAM's
// account check would judge it today (expired, its password aged out), and
// the user's membership of the administrators. A session that fails any is
// ended at once.
#pragma once

#include <string>

#include "server/login/account_cache.h"
#include "server/login/session_store.h"

namespace zevo::server {

enum class SessionState {
  kLive,              // `*session` holds it
  kNone,              // no such session, or it expired
  kPasswordChanged,   // the user's shadow entry changed since the login: ended
  kLocked,            // changed so, and its password is now locked: ended
  kAccountExpired,    // the account's expiry day came: ended
  kPasswordExpired,   // the password aged out (or must change first): ended
  kNotAdministrator,  // the user left the administrators: ended
};

// The session of `id`, its idle time started anew, checked against the
// user's account now (`today` as TodayUtc counts). `*session` holds it
// also when it has just been ended.
SessionState CheckSession(SessionStore& sessions, AccountCache& accounts, const std::string& id,
                          Session* session, long today = TodayUtc());

// How a request is refused for a session in `state`: status 0 for kLive,
// else 401 or 403 with the reason to give. The end of a session is logged
// with the user and the client's `address`.
struct SessionRefusal {
  int status = 0;
  const char* reason = "";
};
SessionRefusal RefusalFor(SessionState state, const Session& session, const std::string& address);

}  // namespace zevo::server
