// Taking an flock(2) with a bounded wait: polled rather than blocking, so
// that a process stuck while holding the lock ends in a message instead of
// a hang. The module's locks, the history's lock and the sandbox's tree
// lock all wait this way.
#pragma once

namespace zevo {

// Takes flock(fd, operation) (LOCK_SH or LOCK_EX), trying again every
// `pollMs` for up to `waitMs`. 0 once held; otherwise the errno of the
// failure, EWOULDBLOCK when the wait ran out.
int FlockWithin(int fd, int operation, int waitMs, int pollMs);

}  // namespace zevo
