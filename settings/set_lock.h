// Serialises set calls, between threads of one host as between processes.
//
// Every set reads the current settings, changes them and rewrites
// /etc/samba/smbinfo.conf through one shared temporary path, so two calls at
// once could lose each other's changes or corrupt the file. SetData holds this
// exclusive lock from its start to its end: each call then reads what the
// previous one wrote. The lock is an flock(2) on a file beside the options
// file; flock belongs to the open file, so threads of one process exclude
// each other as well, and a process that dies lets it go.
#pragma once

namespace smb {

inline constexpr char kSetLockPath[] = "/etc/samba/smbinfo.conf.lock";

// How long a call waits for an earlier one before it gives up with 2002. A
// set restarts at most three daemons, so this is far beyond a normal wait and
// only ends calls stuck behind a hung one.
inline constexpr int kSetLockWaitMilliseconds = 60 * 1000;

class SetLock {
 public:
  explicit SetLock(const char* path = kSetLockPath) : path_(path) {}
  ~SetLock();  // releases the lock if held
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

  // Takes the lock, waiting up to `waitMilliseconds` for its holder. On
  // failure (the lock file cannot be opened, or the wait ran out) it logs
  // its own line and returns false; recording the error code is the caller's.
  bool Acquire(int waitMilliseconds = kSetLockWaitMilliseconds);

 private:
  const char* path_;
  int fd_ = -1;
};

}  // namespace smb
