// Refused logins cost a client little, so it can send them as fast as it
// likes, from as many addresses as it has; one line each, and the PAM
// module's own lines for the checked ones, would flood the system log and
// make the journal's rate limit drop the lines that matter. So a refusal,
// checked or not, has a line of its own only while its address had fewer
// than kLinesPerAddress and the server fewer than kLinesPerInterval within
// the interval; the others are summed into one line per interval, by
// network and address. Accepted logins and calls are never summed.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zevo::server {

class RefusalSummary {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kLinesPerAddress = 8;
  static constexpr int kLinesPerInterval = 60;
  // Networks and addresses counted apart at most within an interval; the
  // rest are summed as others.
  static constexpr size_t kMaxNetworks = 4096;
  // Networks the summary names, the most refused first.
  static constexpr size_t kNamedNetworks = 8;

  explicit RefusalSummary(std::chrono::seconds interval = std::chrono::seconds(60))
      : interval_(interval) {}

  // Counts one refusal from `address` of `network`. True when it has a line
  // of its own now; false when it is summed.
  bool Count(const std::string& address, const std::string& network, bool checked,
             Clock::time_point now = Clock::now());

  // The line that sums the interval's refusals without a line of their own,
  // once the interval has passed (at once when `final`); "" when none is due.
  std::string TakeSummary(Clock::time_point now = Clock::now(), bool final = false);

 private:
  struct Network {
    long refusals = 0;
    std::map<std::string, long> addresses;  // bounded with the networks
  };
  void StartIntervalLocked(Clock::time_point now);

  const std::chrono::seconds interval_;
  std::mutex mutex_;
  Clock::time_point started_{};
  bool running_ = false;  // an interval has started
  int lines_ = 0;
  std::map<std::string, int> linesOf_;  // address: its lines in the interval
  long summed_ = 0;
  long summedChecked_ = 0;
  size_t summedAddresses_ = 0;
  std::map<std::string, Network> networks_;
  long others_ = 0;  // summed beyond kMaxNetworks
};

}  // namespace zevo::server
