// Logins refused before any password check (a name no account has, a
// throttled pair, too many logins at once) cost the refuser nothing, so a
// client can send them as fast as it likes. Each would be a log line; this
// keeps them to at most one line per client address a minute, which carries
// the count of refusals since that address's last line.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zevo::server {

class RefusalSummary {
 public:
  using Clock = std::chrono::steady_clock;

  // Addresses remembered at most: the ones longest without a line go first.
  static constexpr size_t kMaxAddresses = 4096;

  explicit RefusalSummary(std::chrono::seconds interval = std::chrono::seconds(60))
      : interval_(interval) {}

  // Counts one refusal from `address`. True when a line is due for it now,
  // with `*count` the refusals it stands for (this one included); false
  // when the address had its line within the interval.
  bool Count(const std::string& address, long* count, Clock::time_point now = Clock::now());

 private:
  struct Record {
    Clock::time_point lastLine;
    long unlogged = 0;
  };
  const std::chrono::seconds interval_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace zevo::server
