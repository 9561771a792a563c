/*
 * Compares each reason with the last one logged, under the mutex: the reasons A, A, B, A give
 * three log lines.
 */
#include "history/fault_log.h"

#include <syslog.h>

namespace zevo::history {

void FaultLog::Report(const std::string& reason) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (reason == lastLogged_) return;
  lastLogged_ = reason;
  syslog(LOG_ERR, "history unavailable, calls are not recorded: %s", reason.c_str());
}

void FaultLog::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  lastLogged_.clear();
}

}  // namespace zevo::history
