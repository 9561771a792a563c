// Writes the refusals' summary line (refusal_summary.h) when its interval
// has passed, though no login comes to ask: a thread that looks once a
// second, and writes what is left when the server stops.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/login/refusal_summary.h"

namespace zevo::server {

class SummaryTicker {
 public:
  explicit SummaryTicker(RefusalSummary& summary);
  ~SummaryTicker();
  SummaryTicker(const SummaryTicker&) = delete;
  SummaryTicker& operator=(const SummaryTicker&) = delete;

 private:
  void Run();

  RefusalSummary& summary_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace zevo::server
