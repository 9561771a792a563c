#include "server/login/known_logins.h"

#include <algorithm>

namespace zevo::server {

void KnownLogins::Remember(const std::string& user, const std::string& address,
                           Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Pair pair(user, address);
  if (lastSuccess_.size() >= kMaxPairs && lastSuccess_.count(pair) == 0) {
    lastSuccess_.erase(std::min_element(
        lastSuccess_.begin(), lastSuccess_.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  lastSuccess_[std::move(pair)] = now;
}

bool KnownLogins::Knows(const std::string& user, const std::string& address,
                        Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lastSuccess_.find(Pair(user, address));
  if (found == lastSuccess_.end()) return false;
  if (now - found->second < kRemembered) return true;
  lastSuccess_.erase(found);
  return false;
}

}  // namespace zevo::server
