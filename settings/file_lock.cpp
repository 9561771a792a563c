// A shared or exclusive flock with a bounded wait.
#include "settings/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "module/log.h"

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

void LogFailure(int line, const char* path, int error) {
  char text[128];
  // GNU strerror_r: thread-safe, returns the text to print.
  const char* reason = error == EWOULDBLOCK ? "held too long by another call"
                                            : strerror_r(error, text, sizeof text);
  SMB_LOG(line, "%s:%d Failed to lock %s: %s", path, reason);
}

}  // namespace

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) (void)close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
}

bool FileLock::Acquire(int waitMilliseconds) {
  // Close-on-exec, so that a daemon started during the call does not carry
  // the lock away with it.
  fd_ = open(path_, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    LogFailure(logLine_, path_, errno);
    return false;
  }
  const int operation = (mode_ == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const long deadline = MonotonicMilliseconds() + waitMilliseconds;
  while (flock(fd_, operation) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || MonotonicMilliseconds() >= deadline) {
      LogFailure(logLine_, path_, error);
      Release();
      return false;
    }
    SleepMilliseconds(kPollMilliseconds);
  }
  return true;
}

}  // namespace smb
