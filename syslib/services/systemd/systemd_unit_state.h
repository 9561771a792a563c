// What systemd says of a unit now: loaded or not, active or not, frozen or
// not, its main process, since when and whether its unit file is enabled.
#pragma once

#include <sys/types.h>

#include <string>

#include "syslib/services/systemd/systemd_bus.h"

namespace zevo::syslib {

struct UnitState {
  std::string path;           // the unit's object path
  std::string loadState;      // "loaded", "not-found", "masked", ...
  std::string activeState;    // "active", "reloading", "inactive", "failed", "(de)activating"
  std::string subState;       // "running", "dead", "exited", ...
  std::string result;         // the service's last result: "success", "exit-code", "timeout", ...
  std::string freezerState;   // "running", "freezing", "frozen", "thawing"
  std::string unitFileState;  // "enabled", "disabled", "masked", "static", ...
  pid_t mainPid = 0;
  unsigned long long activeEnterUsec = 0;  // the last entry into "active", µs after the epoch
};

// Whether the unit is there at all: its load state is neither "not-found"
// nor "masked" (a masked unit cannot be started either).
bool UnitIsInstalled(const UnitState& state);
// Active, reloading or on the way in or out: some process of it may run.
bool UnitRuns(const UnitState& state);
bool UnitIsFrozen(const UnitState& state);
// "enabled" (or enabled for this boot only): it is started at boot.
bool UnitFileIsEnabled(const std::string& unitFileState);

// "active/running", "failed/failed (result exit-code)": for reasons.
std::string DescribeUnitState(const UnitState& state);

// Reads the unit's state (loading the unit into systemd when it is not yet),
// a masked unit's whole state too.
bool ReadUnitState(SystemdBus& bus, const std::string& unit, UnitState* state, std::string* reason);

// The unit file's state alone, read from disk by systemd (GetUnitFileState).
bool ReadUnitFileState(SystemdBus& bus, const std::string& unit, std::string* unitFileState,
                       std::string* reason);

}  // namespace zevo::syslib
