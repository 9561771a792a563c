// Running another program to completion, as an administrator's shell would.
#pragma once

#include <string>
#include <vector>

namespace zevo::bench {

struct ProcessRun {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string output;  // its standard output, when asked for
};

// Runs `argv` (argv[0] looked up in PATH) with standard error discarded and
// standard output kept in the result when `keepOutput`, else discarded.
// `mountNamespace` >= 0: the program runs in that mount namespace instead of
// this process's. Throws when it cannot be started.
ProcessRun RunProcess(const std::vector<std::string>& argv, bool keepOutput,
                      int mountNamespace = -1);

}  // namespace zevo::bench
