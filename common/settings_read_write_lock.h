// Keeps a get from seeing half of a set.
//
// A set writes the settings one file and one call of the system library
// after the other, so a get reading meanwhile could report some new values
// beside old ones: a state no set asked for. A get holds this lock shared
// while it reads; a set holds it exclusively only while it reads the
// current settings and writes them, service start and stop included (they
// change enable_samba). The restarts and reloads that end a set change no
// setting and can take seconds, so gets do not wait behind them; whole sets
// are still serialised by the whole-set lock (whole_set_lock.h), which a set
// takes first.
//
// flock grants a shared lock whenever no exclusive one is held, so a stream
// of gets could keep a set out for ever. A gate in front of the lock keeps
// them back: everyone passes the gate to take the lock, a get shared and
// letting it go at once, a set exclusively and holding it, so once a set is
// through the gate, new gets wait behind it and only the gets already
// reading finish first. Gets pass the gate together: taken exclusively by
// each, it would queue them one behind the other on its polling wait.
#pragma once

#include "common/file_lock.h"
#include "platform/settings_window.h"

namespace smb {

inline constexpr char kSettingsReadWriteLockPath[] = "/etc/samba/smbinfo.conf.settings.lock";
inline constexpr char kSettingsReadWriteGatePath[] = "/etc/samba/smbinfo.conf.settings.gate";

// A set's hold of the lock is the settings window of the platform
// (platform/settings_window.h): the host is told when it begins and ends.
//
// A writer holds the lock for a few file writes, or for a service start or
// stop at most; waiting longer means a hung call.
inline constexpr int kSettingsReadWriteLockWaitMilliseconds = 60 * 1000;

class SettingsReadWriteLock {
 public:
  // kShared for a get, kExclusive for a set; `logLine` numbers the failure
  // line of either file.
  SettingsReadWriteLock(LockMode mode, int logLine)
      : mode_(mode),
        gate_(kSettingsReadWriteGatePath, mode, logLine),
        lock_(kSettingsReadWriteLockPath, mode, logLine) {}
  ~SettingsReadWriteLock() { Release(); }
  SettingsReadWriteLock(const SettingsReadWriteLock&) = delete;
  SettingsReadWriteLock& operator=(const SettingsReadWriteLock&) = delete;

  // False, with the line logged, when the gate or the lock cannot be taken
  // within the wait; recording the error code is the caller's.
  bool Acquire(int waitMilliseconds = kSettingsReadWriteLockWaitMilliseconds) {
    if (!gate_.Acquire(waitMilliseconds)) return false;
    const bool locked = lock_.Acquire(waitMilliseconds);
    if (!locked || mode_ == LockMode::kShared) gate_.Release();
    writing_ = locked && mode_ == LockMode::kExclusive;
    if (writing_) ZEVOSettingsWindowOpened();
    return locked;
  }
  // Also on the way out of a set that failed: its window ends all the same.
  void Release() {
    if (writing_) ZEVOSettingsWindowClosing();
    writing_ = false;
    lock_.Release();
    gate_.Release();
  }

 private:
  LockMode mode_;
  bool writing_ = false;  // held exclusively: a set's window is open
  FileLock gate_;
  FileLock lock_;
};

}  // namespace smb
