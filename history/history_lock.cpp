#include "history/history_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "base/flock_wait.h"

namespace zevo::history {
namespace {

// How often a waiting call tries the lock again.
constexpr int kPollMs = 10;

}  // namespace

std::string LockPathOf(const std::string& databasePath) { return databasePath + ".lock"; }

HistoryLock::HistoryLock(const std::string& path, int waitMs, std::string* error) {
  // Close-on-exec: a daemon that a call starts must not carry the lock away.
  fd_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A lock file that exists in a folder that cannot be written still locks.
  if (!fd_.Valid()) fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd_.Valid()) {
    *error = base::SystemError(path);
    return;
  }
  const int failure = base::FlockWithin(fd_.Get(), LOCK_EX, waitMs, kPollMs);
  if (failure == 0) return;
  *error = path + (failure == EWOULDBLOCK
                       ? ": held for over " + std::to_string(waitMs / 1000) + " s by another call"
                       : ": cannot be locked: " + base::ErrnoText(failure));
  fd_.Reset();
}

}  // namespace zevo::history
