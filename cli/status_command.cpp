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
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["data"] = status::ApplianceStatus(status::ApplianceSources());
  std::cout << dispatch::ReplyLine(reply) << std::endl;
  return kExitSuccess;
}

}  // namespace zevo::cli
