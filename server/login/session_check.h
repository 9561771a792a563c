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

// The session of `id`, its idle time started anew. `changesState`: the
// request may change the appliance, so the user's membership is checked too.
// `*session` holds the session also when it has just been ended.
SessionState CheckSession(SessionStore& sessions, PasswordChanges& passwordChanges,
                          const MembershipCheck& isAdministrator, const std::string& id,
                          bool changesState, Session* session);

// How a request is refused for a session in `state`: status 0 for kLive,
// else 401 or 403 with the reason to give. The end of a session is logged
// with the user and the client's `address`.
struct SessionRefusal {
  int status = 0;
  const char* reason = "";
};
SessionRefusal RefusalFor(SessionState state, const Session& session, const std::string& address);

}  // namespace zevo::server
