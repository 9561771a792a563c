// The account checks of every request with a session, kept cheap and
// exact: whether the user is an administrator, and the fingerprint of the
// user's shadow entry (shadow_fingerprint.h). Each answer is kept with the
// stamp of the account files it was read under (account_files.h) and is
// used again only while the stamp stays the same, so a change of the files
// is seen at the next request; where nsswitch.conf also names a source
// that gives no such signal (systemd's, LDAP, sssd), an answer is used for
// at most kUnsignalledBound. A request then costs four stat calls instead
// of the lookups (for the group, over a hundred system calls).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/login/account_files.h"

namespace zevo::server {

// True when `user` is an administrator now; IsAdministrator (NSS) in the
// real server.
using MembershipCheck = std::function<bool(const std::string& user)>;
// The fingerprint of `user`'s shadow entry; ShadowFingerprint in the real server.
using ShadowCheck = std::function<std::string(const std::string& user)>;

struct AccountState {
  bool administrator = false;
  std::string shadow;  // the fingerprint
};

class AccountCache {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kUnsignalledBound{2};
  // Users remembered at most (the sessions' bound is lower).
  static constexpr size_t kMaxUsers = 1024;

  AccountCache(AccountFiles files, MembershipCheck isAdministrator, ShadowCheck shadowOf);

  // The state of `user`'s account now.
  AccountState Of(const std::string& user);

 private:
  struct Entry {
    AccountStamp stamp;
    Clock::time_point read;
    bool filesOnly = true;
    AccountState state;
  };

  const AccountFiles files_;
  const MembershipCheck isAdministrator_;
  const ShadowCheck shadowOf_;
  std::mutex mutex_;
  std::map<std::string, Entry> users_;
  // nsswitch.conf's answer, read again when its stamp moves.
  FileStamp nsswitchStamp_;
  bool filesOnly_ = true;
  bool nsswitchRead_ = false;
};

}  // namespace zevo::server
