#include "server/login/login_slots.h"

#include <algorithm>

namespace zevo::server {

bool LoginSlots::EnterAddress(const std::string& address, Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Address& entry = addresses_[address];
  auto& waiting = entry.waiting;
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [now](Clock::time_point until) { return until <= now; }),
                waiting.end());
  if (entry.running + static_cast<int>(waiting.size()) >= sizes_.perAddress) return false;
  ++entry.running;
  return true;
}

void LoginSlots::LeaveAddress(const std::string& address, Clock::time_point until) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = addresses_.find(address);
  if (found == addresses_.end()) return;
  Address& entry = found->second;
  --entry.running;
  if (until > now) entry.waiting.push_back(until);
  // An address whose logins are all over is forgotten; the others'
  // finished delays go at their next login, so the map holds only
  // addresses with a login in progress or a reply held back.
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    auto& waiting = it->second.waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [now](Clock::time_point t) { return t <= now; }),
                  waiting.end());
    it = it->second.running <= 0 && waiting.empty() ? addresses_.erase(it) : std::next(it);
  }
}

bool LoginSlots::TakeCheck(bool known) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const int limit = known ? sizes_.strangers + sizes_.known : sizes_.strangers;
  if (checks_ >= limit) return false;
  ++checks_;
  return true;
}

void LoginSlots::GiveCheck() {
  const std::lock_guard<std::mutex> lock(mutex_);
  --checks_;
}

int LoginSlots::checksRunning() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return checks_;
}

}  // namespace zevo::server
