// The history's own lock: held from reading the settings before a call to
// writing its entry, so that two recorded calls of any process on the same
// tree never interleave (a file lock beside the database, never the database
// file itself: closing any descriptor of that file would drop SQLite's own
// locks on it).
#pragma once

#include <string>

namespace zevo::history {

class HistoryLock {
 public:
  // Waits for the lock on `path` (created when missing). Held() is false,
  // with the reason in `*error`, when the file cannot be opened.
  HistoryLock(const std::string& path, std::string* error);
  ~HistoryLock();
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zevo::history
