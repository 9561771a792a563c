// The history's own lock: held from reading the settings before a call to
// writing its entry, so that two recorded calls of any process on the same
// tree never interleave (a file lock beside the database, never the database
// file itself: closing any descriptor of that file would drop SQLite's own
// locks on it).
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace zevo::history {

// How long a call waits for the recorded call before it, as the module
// waits for an earlier set: far beyond a normal set, so that only a call
// stuck behind a hung one runs unrecorded.
constexpr int kHistoryLockWaitMs = 60 * 1000;

// The lock file of a database (it also keeps the id floor, id_floor.h).
std::string LockPathOf(const std::string& databasePath);

class HistoryLock {
 public:
  // Waits up to `waitMs` for the lock on `path` (created when missing).
  // Held() is false, with the reason in `*error`, when the file cannot be
  // opened or the wait ran out.
  HistoryLock(const std::string& path, int waitMs, std::string* error);
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

  bool Held() const { return fd_.Valid(); }

 private:
  base::UniqueFd fd_;  // closing it drops the lock
};

}  // namespace zevo::history
