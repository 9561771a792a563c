// Serialises set calls, between threads of one host as between processes.
//
// Every set reads the current settings, changes them and rewrites
// /etc/samba/smbinfo.conf through one shared temporary path, so two calls at
// once could lose each other's changes or corrupt the file. SetData holds this
// exclusive lock from its start to its end, daemon restarts included: each
// call then reads what the previous one wrote. The lock is a file beside the
// options file (see file_lock.h).
#pragma once

#include "common/file_lock.h"
#include "common/log_lines.h"

namespace smb {

inline constexpr char kWholeSetLockPath[] = "/etc/samba/smbinfo.conf.lock";

// How long a call waits for an earlier one before it gives up with 2002. A
// set restarts at most three daemons, so this is far beyond a normal wait and
// only ends calls stuck behind a hung one.
inline constexpr int kWholeSetLockWaitMilliseconds = 60 * 1000;

class WholeSetLock : public FileLock {
 public:
  explicit WholeSetLock(const char* path = kWholeSetLockPath)
      : FileLock(path, LockMode::kExclusive, line::kTakeSetLock) {}
  bool Acquire(int waitMilliseconds = kWholeSetLockWaitMilliseconds) {
    return FileLock::Acquire(waitMilliseconds);
  }
};

}  // namespace smb
