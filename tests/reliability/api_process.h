// zevo-api as a process of its own, on a tree of its own: run to the end,
// or started and killed at a moment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/process.h"

namespace zevo::reliability {

using ApiResult = test::ProcessResult;  // out: the reply line

// `zevo-api --root ROOT call ZEVO.Core.FileServ.SMB VERSION METHOD PARAMS`
// to its end. An empty `params` is a call without parameters.
ApiResult RunApiCall(const std::string& root, int version, const std::string& method,
                     const std::string& params);

// The same, started: the child's pid, its output thrown away, reaped with
// test::WaitForExit. -1 on failure.
pid_t StartApiCall(const std::string& root, int version, const std::string& method,
                   const std::string& params);

}  // namespace zevo::reliability
