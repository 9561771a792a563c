#include "server/login/login_throttle.h"

namespace zevo::server {

LoginThrottle::LoginThrottle(int failures, std::chrono::seconds window,
                             std::chrono::seconds lockout)
    : failuresAllowed_(static_cast<size_t>(failures)), window_(window), lockout_(lockout) {}

void LoginThrottle::ForgetOld(Record* record, Clock::time_point now) const {
  while (!record->failures.empty() && now - record->failures.front() >= window_) {
    record->failures.pop_front();
  }
}

bool LoginThrottle::Evicts(const Record& candidate, const Record& current,
                           Clock::time_point now) {
  const bool candidateLocked = candidate.lockedUntil > now;
  const bool currentLocked = current.lockedUntil > now;
  if (candidateLocked != currentLocked) return !candidateLocked;
  return candidate.lastFailure < current.lastFailure;
}

void LoginThrottle::ForgetStaleNames(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    ForgetOld(&it->second, now);
    const bool stale = it->second.failures.empty() && it->second.lockedUntil <= now;
    it = stale ? records_.erase(it) : std::next(it);
  }
}

long LoginThrottle::SecondsLocked(const std::string& user) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = records_.find(user);
  if (it == records_.end() || it->second.lockedUntil <= now) return 0;
  const auto left = it->second.lockedUntil - now;
  return static_cast<long>(
      std::chrono::ceil<std::chrono::seconds>(left).count());
}

void LoginThrottle::RecordFailure(const std::string& user) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (records_.size() >= kMaxNames) ForgetStaleNames(now);
  if (records_.size() >= kMaxNames && records_.count(user) == 0) {
    // Every remembered name is still within its window: forget the one whose
    // last failure is oldest rather than grow without bound, a name that is
    // not locked out first, so that failing at many names unlocks none.
    auto oldest = records_.end();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (oldest == records_.end() || Evicts(it->second, oldest->second, now)) oldest = it;
    }
    records_.erase(oldest);
  }
  Record& record = records_[user];
  ForgetOld(&record, now);
  record.failures.push_back(now);
  record.lastFailure = now;
  if (record.failures.size() >= failuresAllowed_) {
    record.lockedUntil = now + lockout_;
    record.failures.clear();  // after the lockout the name starts afresh
  }
}

void LoginThrottle::RecordSuccess(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(user);
}

}  // namespace zevo::server
