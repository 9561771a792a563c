#include "server/login/summary_ticker.h"

#include <chrono>
#include <string>

#include "base/server_log.h"

namespace zevo::server {

SummaryTicker::SummaryTicker(RefusalSummary& summary)
    : summary_(summary), thread_([this] { Run(); }) {}

SummaryTicker::~SummaryTicker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
  const std::string last = summary_.TakeSummary(RefusalSummary::Clock::now(), true);
  if (!last.empty()) base::LogServer(last);
}

void SummaryTicker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    wake_.wait_for(lock, std::chrono::seconds(1));
    const std::string line = summary_.TakeSummary();
    if (!line.empty()) base::LogServer(line);
  }
}

}  // namespace zevo::server
