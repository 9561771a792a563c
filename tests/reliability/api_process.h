// zevo-api as a process of its own, on a tree of its own: run to the end,
// or started and killed at a moment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <string>

namespace zevo::reliability {

struct ApiResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;    // the reply line
  std::string err;
};

// `zevo-api --root ROOT call ZEVO.Core.FileServ.SMB VERSION METHOD PARAMS`
// to its end. An empty `params` is a call without parameters.
ApiResult RunApiCall(const std::string& root, int version, const std::string& method,
                     const std::string& params);

// The same, started: the child's pid, its output thrown away. -1 on failure.
pid_t StartApiCall(const std::string& root, int version, const std::string& method,
                   const std::string& params);

// Waits for a child and gives its exit code as above.
int WaitForExit(pid_t pid);

}  // namespace zevo::reliability
