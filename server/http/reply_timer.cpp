/*
 * Keeps jobs in a map sorted by time, from which one thread takes the earliest; callers change the
 * map and flags under mutex_, then notify so that the thread looks again.
 */
#include "server/http/reply_timer.h"

#include <utility>

namespace zevo::server {

ReplyTimer::ReplyTimer() : thread_([this] { Work(); }) {}

ReplyTimer::~ReplyTimer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReplyTimer::RunAt(Clock::time_point when, std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.emplace(when, std::move(job));
  }
  wake_.notify_all();
}

void ReplyTimer::Hurry() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    hurry_ = true;
  }
  wake_.notify_all();
}

void ReplyTimer::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      // Only an empty map ends the thread, so jobs left at destruction, or added by one of those,
      // still run.
      if (ending_) return;
      wake_.wait(lock);
      continue;
    }
    const auto first = jobs_.begin();
    // An earlier job or a flag may arrive during the wait, so the choice starts over afterwards.
    if (!hurry_ && !ending_ && first->first > Clock::now()) {
      wake_.wait_until(lock, first->first);
      continue;
    }
    std::function<void()> job = std::move(first->second);
    jobs_.erase(first);
    // Unlocked, so a job may itself call RunAt or Hurry without deadlock.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace zevo::server
