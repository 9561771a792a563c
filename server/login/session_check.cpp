#include "server/login/session_check.h"

#include <optional>

#include "base/server_log.h"

namespace zevo::server {

namespace {

SessionState JudgeAccount(const AccountState& account, const Session& session, long today) {
  if (account.shadow.fingerprint != session.shadow) {
    return account.shadow.locked ? SessionState::kLocked : SessionState::kPasswordChanged;
  }
  if (!account.administrator) return SessionState::kNotAdministrator;
  if (today >= account.shadow.accountEndsOn) return SessionState::kAccountExpired;
  if (today >= account.shadow.passwordEndsOn) return SessionState::kPasswordExpired;
  return SessionState::kLive;
}

}  // namespace

SessionState CheckSession(SessionStore& sessions, AccountCache& accounts, const std::string& id,
                          Session* session, long today) {
  if (id.empty()) return SessionState::kNone;
  const std::optional<Session> found = sessions.Use(id);
  if (!found) return SessionState::kNone;
  *session = *found;
  const SessionState state = JudgeAccount(accounts.Of(found->user), *found, today);
  if (state != SessionState::kLive) sessions.End(id);
  return state;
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
    case SessionState::kLocked:
      base::LogSessionEnd(session.user, address, "the account was locked");
      break;
    case SessionState::kAccountExpired:
      base::LogSessionEnd(session.user, address, "the account has expired");
      break;
    case SessionState::kPasswordExpired:
      base::LogSessionEnd(session.user, address, "the password has expired");
      break;
    case SessionState::kNotAdministrator:
      base::LogSessionEnd(session.user, address, "no longer an administrator");
      return SessionRefusal{403, "this account is no longer an administrator; the session has ended"};
  }
  return SessionRefusal{401, "not logged in, or the session has expired"};
}

}  // namespace zevo::server
