// Whether a session still stands for what it was given: the password its
// user logged in with and, before anything changes, the user's membership
// of the administrators. A session that fails either is ended at once.
#pragma once

#include <functional>
#include <string>

#include "server/login/password_changes.h"
#include "server/login/session_store.h"

namespace zevo::server {

// True when `user` is an administrator now; IsAdministrator (NSS) in the
// real server.
using MembershipCheck = std::function<bool(const std::string& user)>;

enum class SessionState {
  kLive,              // `*session` holds it
  kNone,              // no such session, or it expired
  kPasswordChanged,   // the password changed since the login: ended
  kNotAdministrator,  // the user left the administrators: ended
};

// The session of `id`, its idle time started anew: kLive, kNone, or
// kPasswordChanged. `*session` holds it also when it has just been ended.
SessionState CheckSession(SessionStore& sessions, const PasswordChanges& passwordChanges,
                          const std::string& id, Session* session);

// Before a request that may change the appliance: kLive while the session's
// user is an administrator, else kNotAdministrator with the session `id` ended.
SessionState CheckMembership(SessionStore& sessions, const MembershipCheck& isAdministrator,
                             const std::string& id, const Session& session);

// How a request is refused for a session in `state`: status 0 for kLive,
// else 401 or 403 with the reason to give. The end of a session is logged
// with the user and the client's `address`.
struct SessionRefusal {
  int status = 0;
  const char* reason = "";
};
SessionRefusal RefusalFor(SessionState state, const Session& session, const std::string& address);

}  // namespace zevo::server
