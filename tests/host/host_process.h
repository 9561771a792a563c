// Running a program to completion and keeping what it printed.
#pragma once

#include <string>
#include <vector>

namespace zevo::test {

struct ProcessResult {
  int exitCode = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) with `environment` entries ("NAME=value")
// added to this process's environment, stdin on /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});

}  // namespace zevo::test
