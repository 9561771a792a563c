#include "server/login/session_check.h"

#include <optional>

#include "base/server_log.h"

namespace zevo::server {

SessionState CheckSession(SessionStore& sessions, const PasswordChanges& passwordChanges,
                          const std::string& id, Session* session) {
  if (id.empty()) return SessionState::kNone;
  const std::optional<Session> found = sessions.Use(id);
  if (!found) return SessionState::kNone;
  *session = *found;
  if (passwordChanges.Of(found->user) != found->passwordChanges) {
    sessions.End(id);
    return SessionState::kPasswordChanged;
  }
  return SessionState::kLive;
}

SessionState CheckMembership(SessionStore& sessions, const MembershipCheck& isAdministrator,
                             const std::string& id, const Session& session) {
  if (isAdministrator(session.user)) return SessionState::kLive;
  sessions.End(id);
  return SessionState::kNotAdministrator;
}

SessionRefusal RefusalFor(SessionState state, const Session& session, const std::string& address) {
  switch (state) {
    case SessionState::kLive:
      return SessionRefusal{};
    case SessionState::kNone:
      break;
    case SessionState::kPasswordChanged:
      base::LogSessionEnd(session.user, address, "the password changed since the login");
      break;
    case SessionState::kNotAdministrator:
      base::LogSessionEnd(session.user, address, "no longer an administrator");
      return SessionRefusal{403, "this account is no longer an administrator; the session has ended"};
  }
  return SessionRefusal{401, "not logged in, or the session has expired"};
}

}  // namespace zevo::server
