// Faults of the history go to the system log once, not on every call: a
// cause is logged when it first appears or changes, and again only after
// the history has worked in between. Safe from many threads: the server's
// requests share one.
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

}  // namespace zevo::history
