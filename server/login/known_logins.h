// Where each user logged in lately: a login of the same user from the same
// client address is known, and strangers crowding the logins never turn it
// away (login_slots.h) nor slow it (login_throttle.h). Only a success is
// remembered, so a guesser cannot make its own address known.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace zevo::server {

class KnownLogins {
 public:
  using Clock = std::chrono::steady_clock;

  // Pairs remembered at most (the longest unused go first) and for how long.
  static constexpr size_t kMaxPairs = 1024;
  static constexpr std::chrono::hours kRemembered{7 * 24};

  void Remember(const std::string& user, const std::string& address,
                Clock::time_point now = Clock::now());
  bool Knows(const std::string& user, const std::string& address,
             Clock::time_point now = Clock::now());

 private:
  using Pair = std::pair<std::string, std::string>;  // user, address
  std::mutex mutex_;
  std::map<Pair, Clock::time_point> lastSuccess_;
};

}  // namespace zevo::server
