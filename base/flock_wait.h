// Taking an flock(2) with a bounded wait, so that a process stuck while
// holding the lock ends in a message instead of a hang. The module's locks,
// the history's lock and the sandbox's tree lock all wait this way.
//
// flock either fails at once (LOCK_NB) or blocks without a time limit. To
// sleep until the lock is free and still give up at the deadline, the
// waiting thread arms a timer that sends it a signal whose handler does
// nothing: the signal interrupts the blocking flock (EINTR), and the thread
// looks at the clock. The timer repeats every few milliseconds after the
// deadline, so a signal that came just before flock blocked is followed by
// another. A waiter is thus woken as soon as the lock is let go, not at its
// next poll.
//
// The signal is one real-time signal (SIGRTMAX - 2), whose handler is
// installed once, only where its disposition is still the default; a
// process may hold two copies of this wait (the module's and the host's),
// which share the handler either installs. Where a foreign handler holds
// the signal, or a timer cannot be made, the wait falls back to trying
// again every `pollMs`.
#pragma once

#include <chrono>

namespace zevo::base {

// Takes flock(fd, operation) (LOCK_SH or LOCK_EX), waiting until `deadline`
// (steady clock). 0 once held; otherwise the errno of the failure,
// EWOULDBLOCK when the deadline passed first.
int FlockBefore(int fd, int operation, std::chrono::steady_clock::time_point deadline,
                int pollMs);

// The same, waiting up to `waitMs` from now.
int FlockWithin(int fd, int operation, int waitMs, int pollMs);

}  // namespace zevo::base
