// A shared or exclusive flock with a bounded wait; exclusive takers of one
// process queue in arrival order (arrival_queue.h), and every waiter sleeps
// in flock until the lock is free or its time is up (flock_wait.h).
#include "common/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "base/errno_text.h"
#include "base/flock_wait.h"
#include "common/kept_lock_file.h"
#include "common/log.h"

namespace smb {

namespace {

// How often a waiting call tries the lock again where it cannot sleep in
// flock (flock_wait.h).
constexpr int kPollMilliseconds = 10;

void LogFailure(int line, const char* path, int error) {
  const std::string reason =
      error == EWOULDBLOCK ? "held too long by another call" : zevo::base::ErrnoText(error);
  SMB_LOG(line, "%s:%d Failed to lock %s: %s", path, reason.c_str());
}

}  // namespace

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0 && mode_ == LockMode::kShared) {
    if (EndKeptLockHold(path_)) (void)flock(fd_, LOCK_UN);
  } else if (fd_ >= 0) {
    (void)close(fd_);  // closing the only descriptor drops the flock
  }
  fd_ = -1;
  if (queued_) ArrivalQueue::For(path_).Leave(ticket_);
  queued_ = false;
}

bool FileLock::Acquire(int waitMilliseconds) {
  const ArrivalQueue::Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  if (mode_ == LockMode::kExclusive) {
    if (!ArrivalQueue::For(path_).Enter(deadline, &ticket_)) {
      LogFailure(logLine_, path_, EWOULDBLOCK);
      return false;
    }
    queued_ = true;
  }
  // Close-on-exec, so that a daemon started during the call does not carry
  // the lock away with it. Shared takers keep theirs (kept_lock_file.h).
  fd_ = mode_ == LockMode::kShared
            ? HoldKeptLockFile(path_)
            : open(path_, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    LogFailure(logLine_, path_, errno);
    Release();
    return false;
  }
  const int operation = mode_ == LockMode::kShared ? LOCK_SH : LOCK_EX;
  const int error = zevo::base::FlockBefore(fd_, operation, deadline, kPollMilliseconds);
  if (error == 0) return true;
  LogFailure(logLine_, path_, error);
  Release();
  return false;
}

}  // namespace smb
