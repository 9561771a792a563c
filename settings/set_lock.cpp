// The exclusive lock around one set call.
#include "set_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "log.h"

namespace smb {

namespace {

// Waiting is a poll rather than a blocking flock, so that the wait can end.
constexpr long kPollMilliseconds = 10;

long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void SleepMilliseconds(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void LogFailure(const char* path, int error) {
  char text[128];
  // GNU strerror_r: thread-safe, returns the text to print.
  const char* reason = error == EWOULDBLOCK ? "held too long by another call"
                                            : strerror_r(error, text, sizeof text);
  SMB_LOG(line::kTakeSetLock, "%s:%d Failed to lock %s: %s", path, reason);
}

}  // namespace

SetLock::~SetLock() {
  if (fd_ >= 0) (void)close(fd_);  // closing the only descriptor drops the flock
}

bool SetLock::Acquire(int waitMilliseconds) {
  // Close-on-exec, so that a daemon started during the call does not carry
  // the lock away with it.
  fd_ = open(path_, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    LogFailure(path_, errno);
    return false;
  }
  const long deadline = MonotonicMilliseconds() + waitMilliseconds;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || MonotonicMilliseconds() >= deadline) {
      LogFailure(path_, error);
      (void)close(fd_);
      fd_ = -1;
      return false;
    }
    SleepMilliseconds(kPollMilliseconds);
  }
  return true;
}

}  // namespace smb
