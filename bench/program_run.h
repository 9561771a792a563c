// A whole program run by a case, as an administrator's shell would run it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace zevo::bench {

// Runs `argv` (argv[0] looked up in PATH) to its end, standard error
// discarded and standard output kept only when `keepOutput`. With
// `mountNamespace` >= 0 it runs in that mount namespace instead of this
// process's.
inline test::ProcessResult RunProgram(const std::vector<std::string>& argv, bool keepOutput,
                                      int mountNamespace = -1) {
  test::Command command;
  command.argv = argv;
  command.searchPath = true;
  command.mountNamespace = mountNamespace;
  command.out = keepOutput ? test::Sink::Capture() : test::Sink::Discard();
  command.err = test::Sink::Discard();
  return test::RunProcess(command);
}

}  // namespace zevo::bench
