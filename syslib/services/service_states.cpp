#include "syslib/services/service_states.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/appliance_paths.h"
#include "platform/last_error.h"
#include "platform/zevo_system_library.h"
#include "syslib/common/last_error.h"

namespace zevo::syslib {
namespace {

// The time of the boot, in seconds since the epoch (/proc/stat "btime").
long long BootTime() {
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    std::istringstream fields(line);
    std::string name;
    long long value = 0;
    if (fields >> name >> value && name == "btime") return value;
  }
  return 0;
}

// A process's start (clock ticks after boot) in seconds since the epoch; 0
// when it cannot be told.
long long StartTime(unsigned long long ticks) {
  const long perSecond = sysconf(_SC_CLK_TCK);
  const long long boot = BootTime();
  if (ticks == 0 || perSecond <= 0 || boot == 0) return 0;
  return boot + static_cast<long long>(ticks) / perSecond;
}

}  // namespace

platform::ServiceState ServiceManagerStates::Look(const std::string& name) const {
  ServiceInfo info;
  const bool looked = manager_.Inspect(name.c_str(), &info) == 0;
  platform::ServiceState state;
  state.enabled = info.enabled;
  state.run = info.paused     ? platform::ServiceRun::kPaused
              : info.changing ? platform::ServiceRun::kChanging
              : info.running  ? platform::ServiceRun::kRunning
                              : platform::ServiceRun::kStopped;
  state.mainPid = info.mainPid > 0 ? info.mainPid : 0;
  if (info.sinceUsec > 0) {
    state.since = static_cast<long long>(info.sinceUsec / 1000000);
  } else {
    state.since = info.mainPid > 0 ? StartTime(info.mainStartTicks) : 0;
  }
  state.unit = info.unit;
  state.unfinished = info.pending;
  state.masked = info.masked;
  if (!looked) {
    const std::string& reason = LastErrorReason();
    state.error = "cannot look at the service" + (reason.empty() ? "" : ": " + reason) +
                  " (error " + platform::ErrorCodeText(VLIBCErrGet()) + ")";
  }
  return state;
}

}  // namespace zevo::syslib

namespace zevo::platform {

std::shared_ptr<const ServiceStates> ApplianceServiceStates() {
  return std::make_shared<const syslib::ServiceManagerStates>(
      syslib::ServicePaths{paths::kServiceControlDir, paths::kServiceStateDir, paths::kServiceLog});
}

}  // namespace zevo::platform
