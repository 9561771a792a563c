// The plug-in's one entry: its unit functions, for the library to call
// (systemd_plugin.h).
#include "syslib/services/systemd/systemd_plugin.h"

namespace zevo::syslib {
namespace {

const SystemdCalls kCalls = {
    kSystemdPluginVersion, StartSystemdUnit,  StopSystemdUnit,        RestartSystemdUnit,
    ReloadSystemdUnit,     PauseSystemdUnit,  ResumeSystemdUnit,      CheckSystemdUnitCanAct,
    SystemdUnitIsEnabled,  InspectSystemdUnit,
};

}  // namespace
}  // namespace zevo::syslib

extern "C" __attribute__((visibility("default"))) const zevo::syslib::SystemdCalls*
zevo_syslib_systemd_calls() {
  return &zevo::syslib::kCalls;
}
