// Replies held back until a time of their own (a refused login's delay),
// on one thread that holds none of the workers: each job runs at its time,
// or at once when the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace zevo::server {

class ReplyTimer {
 public:
  using Clock = std::chrono::steady_clock;

  ReplyTimer();
  ~ReplyTimer();  // runs the jobs still waiting, then joins the thread
  ReplyTimer(const ReplyTimer&) = delete;
  ReplyTimer& operator=(const ReplyTimer&) = delete;

  // Runs `job` on the timer's thread at `when`.
  void RunAt(Clock::time_point when, std::function<void()> job);
  // Runs every waiting job now, and later ones as soon as they come.
  void Hurry();

 private:
  void Work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;
  bool hurry_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace zevo::server
