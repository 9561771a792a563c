// What `call` and `preview` do alike before running anything: read
// PARAMS_JSON, load the module, find the row and mount the sandbox of --root.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "cli/host_commands.h"
#include "platform/zevo_web_api.h"

namespace zevo::cli {

// Prints "zevo-api: MESSAGE" on stderr and returns kExitHostError.
int HostError(const std::string& message);

// True when the call can run: `*params` holds its parameters (null for none;
// PARAMS_JSON "-" takes them from stdin)
// and `*rows` the module's table, and the sandbox of options.root is
// mounted. Otherwise the reason is printed and nothing was called.
bool PrepareCall(const HostOptions& options, const CallArguments& call, Json::Value* params,
                 std::vector<ZEVO::APITableRow>* rows);

}  // namespace zevo::cli
