#include "history_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

namespace zevo::history {

HistoryLock::HistoryLock(const std::string& path, std::string* error) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file that exists in a folder that cannot be written still locks.
  if (fd_ < 0) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = path + ": " + strerror(errno);
    return;
  }
  int locked;
  do {
    locked = flock(fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    *error = path + ": cannot be locked: " + strerror(errno);
    close(fd_);
    fd_ = -1;
  }
}

HistoryLock::~HistoryLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

}  // namespace zevo::history
