// Lets the threads of one process that want the same lock exclusively take
// it in the order they asked for it.
//
// flock wakes every waiter when a lock is let go and the first to run wins,
// so sixteen sets waiting at once in a server were served in no order. A
// thread that wants the lock first queues here, behind the threads of its
// own process that asked before it, and only the thread at the head of the
// queue asks the kernel. Processes still take turns as flock decides.
#pragma once

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace smb {

class ArrivalQueue {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // The queue for `path`: one per path for the process's life.
  static ArrivalQueue& For(const char* path);

  // Waits until every earlier arrival has left. False when `deadline` passes
  // first; the caller then counts as never having arrived.
  bool Enter(Deadline deadline, unsigned long* ticket);
  // Leaves the head of the queue, letting the next arrival in.
  void Leave(unsigned long ticket);
  // How many have arrived and not left, the holder included; for tests.
  size_t Arrived();

 private:
  ArrivalQueue() = default;

  // One arrival, waiting on its own condition so that a hand-over wakes
  // only the next in line.
  struct Arrival {
    unsigned long ticket;
    std::condition_variable turn;
  };
  // Wakes the head, if any; under the mutex.
  void WakeHead();

  std::mutex mutex_;
  unsigned long nextTicket_ = 0;
  std::deque<Arrival*> waiting_;  // arrival order; the head holds or takes the lock
};

}  // namespace smb
