// The service actions on a unit that systemd runs, through its D-Bus API.
// Each connects, queues its job and waits for it to finish within its bound;
// a failure records the last error (kErrService, kErrNotFound for a unit
// systemd does not have, kErrNotRunning as the own manager gives it) and
// says why: the call's error, or the job's result and the unit's state.
//
//   start    enable the unit file (reloading systemd when that changed a
//            link, as systemctl does), then StartUnit
//   stop     StopUnit, then disable the unit file
//   restart  enable, then RestartUnit (a frozen unit is thawed first)
//   reload   ReloadUnit while it runs; an enabled unit that does not run is
//            started instead (noted); otherwise kErrNotRunning
//   pause    FreezeUnit; where systemd cannot freeze (no unified cgroup
//            hierarchy) SIGSTOP to all its processes until each shows stopped
//   resume   ThawUnit, or SIGCONT to all its processes where it cannot freeze
#pragma once

#include <chrono>
#include <string>

#include "syslib/services/service_outcome.h"
#include "syslib/services/systemd/systemd_unit_state.h"

namespace zevo::syslib {

struct SystemdSettings {
  std::string runDir = "/run";            // systemd runs when RUNDIR/systemd/system exists
  std::chrono::milliseconds job{60000};   // a queued job ends
  std::chrono::milliseconds pause{5000};  // every process shows as stopped (no freezer)
};

Outcome StartSystemdUnit(const std::string& unit, const SystemdSettings& settings);
Outcome StopSystemdUnit(const std::string& unit, const SystemdSettings& settings);
Outcome RestartSystemdUnit(const std::string& unit, const SystemdSettings& settings);
Outcome ReloadSystemdUnit(const std::string& unit, const SystemdSettings& settings);
Outcome PauseSystemdUnit(const std::string& unit, const SystemdSettings& settings);
Outcome ResumeSystemdUnit(const std::string& unit, const SystemdSettings& settings);

// Whether the unit file is enabled. A failure records the last error.
Outcome SystemdUnitIsEnabled(const std::string& unit, const SystemdSettings& settings,
                             bool* enabled);

// The unit's state, and whether its processes are paused (frozen, or its
// main process stopped by a signal). A masked unit is read as it is (it may
// run). A failure records the last error.
Outcome InspectSystemdUnit(const std::string& unit, const SystemdSettings& settings,
                           UnitState* state, bool* paused);

// Whether an action can be asked of the unit: systemd has it and it is not
// masked ("smbd.service is masked"). A failure records the last error.
Outcome CheckSystemdUnitCanAct(const std::string& unit, const SystemdSettings& settings);

}  // namespace zevo::syslib
