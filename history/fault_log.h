// Faults of the history go to the system log once, not on every call: a
// cause is logged when it first appears or changes, and again only after
// the history has worked in between.
#pragma once

#include <mutex>
#include <string>

namespace zevo::history {

class FaultLog {
 public:
  void Report(const std::string& reason);
  void Clear();

 private:
  std::mutex mutex_;
  std::string lastLogged_;
};

// The one log of this process: the command line's call and every request
// of the server report to it.
FaultLog& ProcessFaultLog();

}  // namespace zevo::history
