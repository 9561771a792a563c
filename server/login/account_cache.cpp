/*
 * Answers from a map of earlier lookups while the files' signal shows no change, and otherwise
 * looks the user up and stores the result with the signal taken beforehand. Known and Of share
 * that test through CurrentLocked. The mutex guards the map, the watch and the nsswitch.conf
 * answer, but is released during the lookups.
 */
#include "server/login/account_cache.h"

#include <utility>

namespace zevo::server {

AccountCache::AccountCache(AccountFiles files, MembershipCheck isAdministrator,
                           ShadowCheck shadowOf, Signals signals)
    : files_(std::move(files)),
      isAdministrator_(std::move(isAdministrator)),
      shadowOf_(std::move(shadowOf)),
      watch_(files_, signals == Signals::kNotifications),
      watching_(signals == Signals::kNotifications) {}

// Generations and stamps cannot be compared with each other, so an entry taken under one kind of
// signal is dropped once the other is in use.
bool AccountCache::Current(const Entry& cached, const Entry& now) {
  if (cached.watched != now.watched) return false;
  if (cached.watched ? cached.generation != now.generation
                     : !(cached.stamp == now.stamp) || !cached.stamp.settled) {
    return false;
  }
  return cached.filesOnly || now.read - cached.read < kUnsignalledBound;
}

// The pointer leads into users_, so it holds only until the mutex is released.
const AccountCache::Entry* AccountCache::CurrentLocked(const std::string& user, Entry* now) {
  now->watched = watching_ && watch_.Poll(&now->generation);
  if (!now->watched) now->stamp = StampOf(files_);
  const auto found = users_.find(user);
  return found != users_.end() && Current(found->second, *now) ? &found->second : nullptr;
}

bool AccountCache::Known(const std::string& user) {
  Entry now;
  now.read = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  return CurrentLocked(user, &now) != nullptr;
}

AccountState AccountCache::Of(const std::string& user) {
  Entry entry;
  // Taken before the lookups, so their duration counts towards the bound: with one started at 10 s
  // and done at 11.5 s, the answer serves until 12 s.
  entry.read = Clock::now();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Before the lookups: a change made while they run moves the
    // generation (or the stamp), so their answer is not used again.
    if (const Entry* kept = CurrentLocked(user, &entry)) return kept->state;
    const bool nsswitchMoved =
        !nsswitchRead_ || (entry.watched ? nsswitchGeneration_ != entry.generation
                                         : !(nsswitchStamp_ == entry.stamp.files[3]) ||
                                               !entry.stamp.settled);
    if (nsswitchMoved) {
      filesOnly_ = AccountsFromFilesOnly(files_.nsswitch);
      nsswitchGeneration_ = entry.generation;
      nsswitchStamp_ = entry.stamp.files[3];
      nsswitchRead_ = true;
    }
    entry.filesOnly = filesOnly_;
  }
  // Outside the lock: a slow source (LDAP) holds back no other user's request.
  entry.state = AccountState{isAdministrator_(user), shadowOf_(user)};
  const std::lock_guard<std::mutex> lock(mutex_);
  // A new user beyond 1024 empties the whole map, which costs the others one lookup each; a user
  // already in it is just replaced.
  if (users_.size() >= kMaxUsers && users_.count(user) == 0) users_.clear();
  users_[user] = entry;
  return entry.state;
}

}  // namespace zevo::server
