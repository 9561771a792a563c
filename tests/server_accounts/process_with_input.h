// Running zevo-api with a given stdin, to feed `passwd` its password.
#pragma once

#include <string>
#include <vector>

namespace zevo::test {

struct InputRunResult {
  int exitCode = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) to completion with `input` as its stdin
// (a pipe, so not a terminal).
InputRunResult RunWithInput(const std::vector<std::string>& argv, const std::string& input);

}  // namespace zevo::test
