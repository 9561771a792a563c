// Running a tool (smbstatus, testparm) as a child process with a bound on
// its run time: the child is killed when it overruns, so a tool that hangs
// never holds its caller longer than the bound.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zevo::status {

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
  std::string output;  // its stdout
  std::string errors;  // its stderr
  std::string reason;  // kCannotRun: why
};

// Runs `argv` (argv[0] an absolute path) with `input` on its stdin and waits
// at most `limit`. Safe from many threads: the child gets no descriptor of
// ours but its own three.
CommandResult RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& input = "");

}  // namespace zevo::status
