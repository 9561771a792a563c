// Slowing down password guessing: after too many failed logins for one user
// name within a window, further attempts for that name are refused for a
// while without the password being checked. Counted by name whether or not
// the account exists, so the refusal tells nothing about it.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace zevo::server {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Names remembered at most: bounds the memory that guessing at many
  // names can take (the oldest unlocked records go first).
  static constexpr size_t kMaxNames = 4096;

  // `failures` failed logins within `window` lock the name out for `lockout`.
  LoginThrottle(int failures, std::chrono::seconds window, std::chrono::seconds lockout);

  // Seconds until `user` may try again (rounded up), 0 when it may now.
  long SecondsLocked(const std::string& user);

  void RecordFailure(const std::string& user);
  void RecordSuccess(const std::string& user);

 private:
  struct Record {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    Clock::time_point lockedUntil{};
    Clock::time_point lastFailure{};
  };
  void ForgetOld(Record* record, Clock::time_point now) const;
  void ForgetStaleNames(Clock::time_point now);  // mutex_ held
  // Whether `candidate` goes before `current` when a name must be forgotten.
  static bool Evicts(const Record& candidate, const Record& current, Clock::time_point now);

  const size_t failuresAllowed_;
  const std::chrono::seconds window_;
  const std::chrono::seconds lockout_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace zevo::server
