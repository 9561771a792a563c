// What `call` and `preview` do alike before running anything: read
// PARAMS_JSON, load the module, find the row and mount the sandbox of --root.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/host_commands.h"
#include "dispatch/call_step.h"
#include "platform/zevo_web_api.h"

namespace zevo::cli {

// Prints "zevo-api: MESSAGE" on stderr and returns kExitHostError.
int HostError(const std::string& message);

// True when the call can run: `*rows` holds the module's table, `*step` the
// call by `user` with its row found in `*rows` and its parameters (null for
// none; PARAMS_JSON "-" takes them from stdin), and the sandbox of
// options.root is mounted. Otherwise the reason is printed and nothing was
// called.
bool PrepareCall(const HostOptions& options, const CallArguments& call, const std::string& user,
                 std::vector<ZEVO::APITableRow>* rows, std::optional<dispatch::CallStep>* step);

}  // namespace zevo::cli
