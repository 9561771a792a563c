// Waiting for an flock without polling, and without waiting for ever.
//
// flock(2) either fails at once (LOCK_NB) or blocks without a time limit. To
// sleep until the lock is free and still give up at a deadline, the waiting
// thread arms a timer that sends it a signal whose handler does nothing:
// the signal interrupts the blocking flock (EINTR), and the thread looks at
// the clock. The timer repeats every few milliseconds after the deadline, so
// a signal that came just before flock blocked is followed by another.
//
// The signal is one real-time signal (kLockWakeSignal), whose handler is
// installed once, only where its disposition is still the default. Where
// another handler holds it, or a timer cannot be made, the wait falls back
// to polling every 10 ms.
#pragma once

#include <chrono>

namespace smb {

// Takes `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting until `deadline`.
// 0 once held; EWOULDBLOCK when the deadline passed first; another errno
// when flock failed.
int LockBefore(int fd, int operation, std::chrono::steady_clock::time_point deadline);

}  // namespace smb
