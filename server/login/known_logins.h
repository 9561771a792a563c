// Where each user logged in lately: a login of the same user from the same
// client address is known, and strangers crowding the logins never turn it
// away (login_slots.h) nor slow it (login_throttle.h). Only a success is
// remembered, so a guesser cannot make its own address known. With a file
// (known_logins_file.h) the pairs outlive a restart; they are kept as keyed
// hashes, in memory as well, so neither names a user or an address.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zevo::server {

class KnownLogins {
 public:
  // Wall time: the file's times must mean the same after a restart.
  using Clock = std::chrono::system_clock;

  // Pairs remembered at most (the longest unused go first) and for how long.
  static constexpr size_t kMaxPairs = 1024;
  static constexpr std::chrono::hours kRemembered{7 * 24};

  // In memory only when `path` is empty; else read from `path` now (a
  // missing or unreadable file starts afresh, which is logged) and written
  // there at every success.
  explicit KnownLogins(std::string path = "");

  void Remember(const std::string& user, const std::string& address,
                Clock::time_point now = Clock::now());
  bool Knows(const std::string& user, const std::string& address,
             Clock::time_point now = Clock::now());

 private:
  std::string DigestOf(const std::string& user, const std::string& address) const;
  void SaveLocked();

  const std::string path_;
  std::string key_;
  std::mutex mutex_;
  std::map<std::string, int64_t> lastSuccess_;  // digest, seconds since the epoch
  bool saveFailed_ = false;  // logged once
};

}  // namespace zevo::server
