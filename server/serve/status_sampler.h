// Samples the file service once a minute into the ring of the last week
// (samples/): at the start, then at the turn of every minute, on a thread
// of its own, until the server stops. A sample that cannot be written is
// logged once, until one can again; the server serves on either way.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zevo::server {

class StatusSampler {
 public:
  // Starts sampling into the ring at `path`. Call once inside the tree.
  explicit StatusSampler(std::string path);
  // Stops and joins the thread, at once (a sample under way ends first).
  ~StatusSampler();
  StatusSampler(const StatusSampler&) = delete;
  StatusSampler& operator=(const StatusSampler&) = delete;

 private:
  void Run();

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zevo::server
