// Running another program from a test, a benchmark or a tool: to its end with
// its output kept, or started and left running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zevo::test {

// Where a program's standard output or standard error goes.
struct Sink {
  enum Kind { kCapture, kDiscard, kDescriptor };
  Kind kind = kCapture;
  int fd = -1;  // kDescriptor: an open descriptor of the caller's, left open

  static Sink Capture() { return {kCapture, -1}; }  // kept in ProcessResult
  static Sink Discard() { return {kDiscard, -1}; }  // /dev/null
  static Sink Into(int descriptor) { return {kDescriptor, descriptor}; }
};

struct Command {
  // argv[0] is a path, or with `searchPath` a name looked up in PATH.
  std::vector<std::string> argv;
  // "NAME=value" entries added to this process's environment, each
  // replacing an entry of the same name.
  std::vector<std::string> environment;
  // Standard input: these bytes through a pipe (so not a terminal), closed
  // after them; none: /dev/null.
  std::optional<std::string> input;
  Sink out = Sink::Capture();
  Sink err = Sink::Capture();
  // Killed with SIGKILL once it has run this long; none: no limit.
  std::optional<std::chrono::microseconds> timeLimit;
  bool searchPath = false;
  // An open descriptor of a mount namespace (/proc/PID/ns/mnt) the program
  // runs in instead of this process's; -1: this process's.
  int mountNamespace = -1;
};

struct ProcessResult {
  // The exit status; 128 + signal when a signal ended it; 126 when the
  // program could not be run, 127 when it does not exist; -1 when it could
  // not be started or waited for.
  int exitCode = -1;
  std::string out;        // what it printed, for a captured stream
  std::string err;
  bool timedOut = false;  // killed at the command's time limit
};

// Runs the command to its end (or its time limit). Output captured in
// files, not pipes, so that a daemon the program leaves behind holding its
// output never keeps this waiting.
ProcessResult RunProcess(const Command& command);
// `argv` with `environment` entries added, stdin on /dev/null, both output
// streams captured.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});
// `argv` with `input` as its standard input, both output streams captured.
ProcessResult RunWithInput(const std::vector<std::string>& argv, const std::string& input);

// Starts the command and returns its pid without waiting (-1 when it could
// not be started). Standard input is /dev/null and a captured stream is
// discarded: a started program's output goes to a Sink::Into descriptor.
// Its time limit is not watched; reap it with WaitForExit.
pid_t StartProcess(const Command& command);

// Waits for child `pid` to end and gives its exit code as ProcessResult
// does. With a `limit`, kills it with SIGKILL once that has passed from now
// and gives -1. -1 also when it cannot be waited for.
int WaitForExit(pid_t pid, std::optional<std::chrono::microseconds> limit = std::nullopt);

}  // namespace zevo::test
