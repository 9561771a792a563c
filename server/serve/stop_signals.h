// SIGTERM and SIGINT ask the server to stop. They are blocked in every
// thread and taken by one watcher thread, so no handler runs at an
// arbitrary point of a call.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zevo::server {

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it
// starts from now on. Call before starting any thread.
void BlockStopSignals();

// Runs `onStop` on its own thread when SIGTERM or SIGINT arrives.
class StopSignalWatcher {
 public:
  explicit StopSignalWatcher(std::function<void()> onStop);
  ~StopSignalWatcher();  // stops watching (without running onStop)
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace zevo::server
