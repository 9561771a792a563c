// A service's files in the state folder: NAME holds "enabled" or "disabled"
// (missing: disabled), NAME.lock serialises actions on the service. Neither
// is ever reached through a symbolic link (file_open.h).
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace zevo::syslib {

// Reads the state file. Returns 0 and sets *enabled (a missing file is
// "disabled"), or the errno of a failed read.
int ReadEnabledState(const std::string& stateFile, bool* enabled);

// Replaces the state file with "enabled" or "disabled" atomically. False on
// failure, with the last error recorded.
bool WriteEnabledState(const std::string& stateFile, bool enabled);

// An exclusive flock on a service's lock file, held until destruction.
// It serialises actions between threads (each holds its own open file) and
// between processes.
class ServiceLock {
 public:
  ServiceLock() = default;
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;

  // Waits for the lock on `path`, creating the file. 0 or errno (ELOOP for
  // a link, EINVAL for anything but a regular file). Without `wait`, a lock
  // another holds is EWOULDBLOCK at once.
  int Acquire(const std::string& path, bool wait = true);

 private:
  base::UniqueFd fd_;  // closing it drops the flock
};

}  // namespace zevo::syslib
