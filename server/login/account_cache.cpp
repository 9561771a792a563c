#include "server/login/account_cache.h"

#include <utility>

namespace zevo::server {

AccountCache::AccountCache(AccountFiles files, MembershipCheck isAdministrator,
                           ShadowCheck shadowOf)
    : files_(std::move(files)),
      isAdministrator_(std::move(isAdministrator)),
      shadowOf_(std::move(shadowOf)) {}

AccountState AccountCache::Of(const std::string& user) {
  // Taken before the lookups: a change made while they run moves the stamp,
  // so their answer is not used again.
  const AccountStamp stamp = StampOf(files_);
  const Clock::time_point now = Clock::now();
  bool filesOnly = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = users_.find(user);
    if (found != users_.end() && found->second.stamp == stamp && found->second.stamp.settled &&
        (found->second.filesOnly || now - found->second.read < kUnsignalledBound)) {
      return found->second.state;
    }
    if (!nsswitchRead_ || !(nsswitchStamp_ == stamp.files[3]) || !stamp.settled) {
      filesOnly_ = AccountsFromFilesOnly(files_.nsswitch);
      nsswitchStamp_ = stamp.files[3];
      nsswitchRead_ = true;
    }
    filesOnly = filesOnly_;
  }
  // Outside the lock: a slow source (LDAP) holds back no other user's request.
  Entry entry{stamp, now, filesOnly, AccountState{isAdministrator_(user), shadowOf_(user)}};
  const std::lock_guard<std::mutex> lock(mutex_);
  if (users_.size() >= kMaxUsers && users_.count(user) == 0) users_.clear();
  users_[user] = entry;
  return entry.state;
}

}  // namespace zevo::server
