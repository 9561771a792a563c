// The account checks of every request with a session, kept cheap and
// exact: whether the user is an administrator, and the fingerprint of the
// user's shadow entry (shadow_fingerprint.h). Each answer is used again
// only while the account files did not change: as their change
// notifications say (account_watch.h: one read a request), or, without
// them, as long as the files keep their stat (account_files.h: four stat
// calls). So a change of the files is seen at the next request. Where
// nsswitch.conf also names a source that gives no such signal (systemd's,
// LDAP, sssd), an answer is used for at most kUnsignalledBound. The lookups
// themselves cost over a hundred system calls.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/login/account_files.h"
#include "server/login/account_watch.h"
#include "server/login/shadow_fingerprint.h"

namespace zevo::server {

// True when `user` is an administrator now; IsAdministrator (NSS) in the
// real server.
using MembershipCheck = std::function<bool(const std::string& user)>;
// The state of `user`'s shadow entry; ReadShadowState in the real server.
using ShadowCheck = std::function<ShadowState(const std::string& user)>;

struct AccountState {
  bool administrator = false;
  ShadowState shadow;  // its fingerprint, and the days that end its logins
};

class AccountCache {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kUnsignalledBound{2};
  // Users remembered at most (the sessions' bound is lower).
  static constexpr size_t kMaxUsers = 1024;

  enum class Signals { kNotifications, kStatOnly };  // kStatOnly: as where inotify is missing

  AccountCache(AccountFiles files, MembershipCheck isAdministrator, ShadowCheck shadowOf,
               Signals signals = Signals::kNotifications);

  // The state of `user`'s account now.
  AccountState Of(const std::string& user);

  // Whether Of(user) would answer from what is kept, without a lookup:
  // callers that must not wait for one (the event loop) ask first.
  bool Known(const std::string& user);

 private:
  struct Entry {
    bool watched = false;     // read under `generation`, else under `stamp`
    uint64_t generation = 0;
    AccountStamp stamp;
    Clock::time_point read;
    bool filesOnly = true;
    AccountState state;
  };
  // Whether `cached` still answers for the files as `now` found them.
  static bool Current(const Entry& cached, const Entry& now);
  // Fills `now` with the files' signal or stamp and gives what is kept of
  // `user` while it is current; nullptr when a lookup is needed. mutex_ held.
  const Entry* CurrentLocked(const std::string& user, Entry* now);

  const AccountFiles files_;
  const MembershipCheck isAdministrator_;
  const ShadowCheck shadowOf_;
  std::mutex mutex_;
  AccountWatch watch_;  // mutex_ held
  const bool watching_;
  std::map<std::string, Entry> users_;
  // nsswitch.conf's answer, read again when the files move.
  uint64_t nsswitchGeneration_ = 0;
  FileStamp nsswitchStamp_;
  bool filesOnly_ = true;
  bool nsswitchRead_ = false;
};

}  // namespace zevo::server
