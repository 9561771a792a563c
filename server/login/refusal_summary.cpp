#include "server/login/refusal_summary.h"

#include <algorithm>

namespace zevo::server {

bool RefusalSummary::Count(const std::string& address, long* count, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = records_.find(address);
  if (found != records_.end() && now - found->second.lastLine < interval_) {
    ++found->second.unlogged;
    return false;
  }
  if (found == records_.end()) {
    if (records_.size() >= kMaxAddresses) {
      // An address forgotten early gets its next line sooner: the log grows
      // by one line, the memory not at all.
      records_.erase(std::min_element(records_.begin(), records_.end(),
                                      [](const auto& a, const auto& b) {
                                        return a.second.lastLine < b.second.lastLine;
                                      }));
    }
    found = records_.emplace(address, Record{}).first;
  }
  *count = found->second.unlogged + 1;
  found->second.lastLine = now;
  found->second.unlogged = 0;
  return true;
}

}  // namespace zevo::server
