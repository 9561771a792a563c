// Starting and waiting for the manager's own child processes: a service's
// program and its readiness command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zevo::syslib {

using ServiceClock = std::chrono::steady_clock;

// Starts `argv` (argv[0] an absolute path, run without a shell) in a session
// of its own, with default signal handling, no blocked signals, no inherited
// descriptors but stdin, stdout and stderr on /dev/null, and the caller's
// environment less any ZEVO_SERVICE entry, plus `environmentEntry` unless
// empty. True with *child once the program runs; false with *error when it
// could not be started (nothing is left behind).
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& environmentEntry,
                   pid_t* child, std::string* error);

enum class ChildWait {
  kExited,    // *status holds the wait status
  kTimedOut,  // still running at the deadline
  kLost,      // reaped by someone else (SIGCHLD ignored, another waiter)
};

// Waits for `child` to end, polling, until `deadline`.
ChildWait WaitForChild(pid_t child, ServiceClock::time_point deadline, int* status);

// Kills `child` outright and reaps it, so no zombie stays behind.
void KillAndReap(pid_t child);

// "exited with status 1", "killed by signal 9".
std::string DescribeWaitStatus(int status);

}  // namespace zevo::syslib
