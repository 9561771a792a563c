// Running a program (smbstatus, testparm, diff, the preview's child) as a
// child process with a bound on its run time: the child is killed when it
// overruns, so a tool that hangs never holds its caller longer than the
// bound. Its stdin, stdout and stderr, and any further files it is handed,
// are memory files: no pipe that could fill up and stall either side.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zevo::base {

struct CommandResult {
  enum class End {
    kExited,     // it exited; `exitCode` is its status
    kKilled,     // it ended by a signal
    kTimedOut,   // it overran the bound and was killed
    kCannotRun,  // it could not be started (`reason` says why)
  };
  End end = End::kCannotRun;
  int exitCode = -1;
  int signal = 0;      // kKilled: the signal
  int error = 0;       // kCannotRun: the errno of the failure
  bool attempted = false;  // kCannotRun: the start itself failed, not the making of its files
  std::string output;  // its stdout
  std::string errors;  // its stderr
  std::string reason;  // kCannotRun: why
};

struct Command {
  std::vector<std::string> argv;  // argv[0] an absolute path
  std::chrono::milliseconds limit{0};
  std::string input;              // its stdin
  // Handed over as descriptors 3, 4, ... (read with /dev/fd/N).
  std::vector<std::string> files;
  // Its whole environment ("NAME=value"); the caller's when `ownEnvironment`
  // is false.
  bool ownEnvironment = false;
  std::vector<std::string> environment;
};

// Runs `command` and waits at most its limit. Safe from many threads: the
// child gets no descriptor of ours but its own.
CommandResult RunBounded(const Command& command);

// The same for `argv` with `input` on its stdin and the caller's environment.
CommandResult RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& input = "");

}  // namespace zevo::base
