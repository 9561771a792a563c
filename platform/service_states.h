// How a service of the appliance is, without acting on it: what status asks
// of the platform. The system library answers from its service manager's files; a
// backend on systemd answers from a unit's properties (UnitFileState,
// ActiveState and SubState, MainPID, ActiveEnterTimestamp).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace zevo::platform {

enum class ServiceRun {
  kStopped,   // no process of the service is alive
  kRunning,   // it runs
  kPaused,    // its processes are stopped (SIGSTOP), not ended
  kChanging,  // on its way up or down: a start, stop or reload in progress
};

struct ServiceState {
  bool enabled = false;  // to be started (at boot, or again after a stop by the appliance)
  ServiceRun run = ServiceRun::kStopped;
  pid_t mainPid = 0;     // its main process; 0 when none runs or it is not known
  // When it started (a systemd unit: entered "active"), seconds since the
  // epoch; 0 unknown.
  long long since = 0;
  std::string unit;      // the systemd unit that runs it; "" when the platform runs it itself
  std::string unfinished;  // an action a killed call left half done ("restart", "pause"); "" none
  bool masked = false;   // its systemd unit is masked: it runs or not as it is, no action is taken
  std::string error;     // "" unless the service could not be looked at: then why

  // Some process of the service is alive (paused or changing counts).
  bool Running() const { return run != ServiceRun::kStopped; }
};

class ServiceStates {
 public:
  virtual ~ServiceStates() = default;

  // How service `name` is now. Never waits for an action in progress, so a
  // look may see a service half started or half stopped. A look that fails
  // says why in `error` and keeps what it found before.
  virtual ServiceState Look(const std::string& name) const = 0;
};

// The appliance's own services, as the platform runs them.
std::shared_ptr<const ServiceStates> ApplianceServiceStates();

}  // namespace zevo::platform
