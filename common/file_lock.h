// An flock(2) on a file, shared or exclusive, taken with a bounded wait.
// Exclusive takers in one process are served in the order they asked.
//
// flock belongs to the open file, so threads of one process exclude each
// other as well as processes do, and a process that dies lets it go. An
// exclusive taker opens the file afresh, so even one thread holding the
// lock through one object waits for it through another: a holder never
// takes it twice. Shared takers keep one descriptor a thread open
// (kept_lock_file.h): a shared hold on a thread that holds it shared
// already is one more hold of the same lock.
#pragma once

#include "common/arrival_queue.h"

namespace smb {

enum class LockMode { kShared, kExclusive };

class FileLock {
 public:
  // `logLine` is the fixed line number of the failure line this lock writes.
  FileLock(const char* path, LockMode mode, int logLine)
      : path_(path), mode_(mode), logLine_(logLine) {}
  ~FileLock();  // releases the lock if held
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock, creating its file when missing and waiting up to
  // `waitMilliseconds` for holders that exclude it. On failure (the file
  // cannot be opened, or the wait ran out) it logs its own line and returns
  // false; recording the error code is the caller's.
  bool Acquire(int waitMilliseconds);
  // Lets the lock go before the object does; harmless when not held.
  void Release();

 private:
  const char* path_;
  LockMode mode_;
  int logLine_;
  int fd_ = -1;
  bool queued_ = false;  // holds a place in the arrival queue
  unsigned long ticket_ = 0;
};

}  // namespace smb
