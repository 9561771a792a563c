#include "history/history_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace zevo::history {
namespace {

// A poll rather than a blocking flock, so that the wait can end.
constexpr long kPollMs = 10;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void SleepMs(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

HistoryLock::HistoryLock(const std::string& path, int waitMs, std::string* error) {
  // Close-on-exec: a daemon that a call starts must not carry the lock away.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A lock file that exists in a folder that cannot be written still locks.
  if (fd_ < 0) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    *error = path + ": " + strerror(errno);
    return;
  }
  const long deadline = MonotonicMs() + waitMs;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    if (failure == EINTR) continue;
    if (failure != EWOULDBLOCK || MonotonicMs() >= deadline) {
      *error = path + (failure == EWOULDBLOCK
                           ? ": held for over " + std::to_string(waitMs / 1000) +
                                 " s by another call"
                           : ": cannot be locked: " + std::string(strerror(failure)));
      close(fd_);
      fd_ = -1;
      return;
    }
    SleepMs(kPollMs);
  }
}

HistoryLock::~HistoryLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

}  // namespace zevo::history
