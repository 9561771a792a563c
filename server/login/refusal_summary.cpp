#include "server/login/refusal_summary.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zevo::server {

void RefusalSummary::StartIntervalLocked(Clock::time_point now) {
  started_ = now;
  running_ = true;
  lines_ = 0;
  linesOf_.clear();
  summed_ = 0;
  summedChecked_ = 0;
  summedAddresses_ = 0;
  networks_.clear();
  others_ = 0;
}

bool RefusalSummary::Count(const std::string& address, const std::string& network, bool checked,
                           Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An interval past whose sum is still untaken goes on until it is taken.
  if (!running_ || (now - started_ >= interval_ && summed_ == 0)) StartIntervalLocked(now);
  if (lines_ < kLinesPerInterval && linesOf_.size() < kMaxNetworks) {
    int& own = linesOf_[address];
    if (own < kLinesPerAddress) {
      ++own;
      ++lines_;
      return true;
    }
  }
  ++summed_;
  if (checked) ++summedChecked_;
  auto found = networks_.find(network);
  if (found == networks_.end() && networks_.size() >= kMaxNetworks) {
    ++others_;
    return false;
  }
  Network& counts = found == networks_.end() ? networks_[network] : found->second;
  ++counts.refusals;
  if (counts.addresses.size() < kMaxNetworks || counts.addresses.count(address) > 0) {
    if (counts.addresses[address]++ == 0) ++summedAddresses_;
  }
  return false;
}

std::string RefusalSummary::TakeSummary(Clock::time_point now, bool final) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || summed_ == 0 || (!final && now - started_ < interval_)) return "";
  std::vector<std::pair<long, const std::string*>> most;
  for (const auto& [network, counts] : networks_) most.emplace_back(counts.refusals, &network);
  std::sort(most.begin(), most.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : *a.second < *b.second;
  });
  std::string from;
  long named = 0;
  for (size_t i = 0; i < most.size() && i < kNamedNetworks; ++i) {
    const Network& counts = networks_.at(*most[i].second);
    from += (i == 0 ? "" : ", ") + *most[i].second + " (" + std::to_string(counts.refusals) +
            " from " + std::to_string(counts.addresses.size()) +
            (counts.addresses.size() == 1 ? " address)" : " addresses)");
    named += counts.refusals;
  }
  if (named < summed_) from += ", others (" + std::to_string(summed_ - named) + ")";
  const long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
  std::string line = "logins refused beyond their own lines in the last " +
                     std::to_string(std::max(1L, seconds)) + " s: " + std::to_string(summed_) +
                     " (" + std::to_string(summedChecked_) + " checked, their PAM lines left out) from " +
                     std::to_string(summedAddresses_) + " addresses in " +
                     std::to_string(networks_.size()) + " networks: " + from;
  StartIntervalLocked(now);
  return line;
}

}  // namespace zevo::server
