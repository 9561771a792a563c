/*
 * Polls a non-blocking flock until it succeeds, fails for good or passes a monotonic deadline.
 */
#include "common/flock_wait.h"

#include <errno.h>
#include <sys/file.h>
#include <time.h>

namespace zevo {
namespace {

long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void SleepMilliseconds(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep leaves the unslept rest in pause, so a signal does not shorten the wait.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

int FlockWithin(int fd, int operation, int waitMs, int pollMs) {
  const long deadline = MonotonicMilliseconds() + waitMs;
  while (flock(fd, operation | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    // Checked only after a failed try, so a waitMs of 0 still tries once.
    if (error != EWOULDBLOCK || MonotonicMilliseconds() >= deadline) return error;
    SleepMilliseconds(pollMs);
  }
  return 0;
}

}  // namespace zevo
