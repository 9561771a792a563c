// zevo-api status: the services and connected clients, as GET /api/status
// answers them, on one line.
#include <iostream>

#include "cli/call_setup.h"
#include "cli/host_commands.h"
#include "dispatch/reply_line.h"
#include "sandbox/sandbox.h"
#include "status/appliance_status.h"

namespace zevo::cli {

int RunStatus(const HostOptions& options) {
  std::string error;
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return HostError("--root " + options.root + ": " + error);
  }
  const status::StatusParts parts = status::ApplianceStatusParts(status::ApplianceSources());
  std::cout << dispatch::SuccessLine(status::StatusJson(parts.others, parts.clients)) << std::endl;
  return kExitSuccess;
}

}  // namespace zevo::cli
