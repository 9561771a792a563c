// What a unit's state says (see systemd_unit_state.h): plain words, no
// bus, so they stay in the library itself while the bus is the plug-in's
// (systemd_plugin.h).
#include "syslib/services/systemd/systemd_unit_state.h"

namespace zevo::syslib {

bool UnitIsInstalled(const UnitState& state) {
  return state.loadState != "not-found" && state.loadState != "masked";
}

bool UnitRuns(const UnitState& state) {
  return state.activeState == "active" || state.activeState == "reloading" ||
         state.activeState == "activating" || state.activeState == "deactivating";
}

bool UnitIsFrozen(const UnitState& state) {
  return state.freezerState == "frozen" || state.freezerState == "freezing";
}

bool UnitFileIsEnabled(const std::string& unitFileState) {
  return unitFileState == "enabled" || unitFileState == "enabled-runtime";
}

std::string DescribeUnitState(const UnitState& state) {
  std::string text = state.activeState + "/" + state.subState;
  if (!state.result.empty() && state.result != "success") text += " (result " + state.result + ")";
  if (UnitIsFrozen(state)) text += ", " + state.freezerState;
  return text;
}

}  // namespace zevo::syslib
