// The unit functions of the library: each loads the plug-in on first use
// (systemd_plugin.h) and hands over to it; without it, each fails and says
// why, as it would without systemd.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "syslib/services/systemd/systemd_plugin.h"

namespace zevo::syslib {
namespace {

// The plug-in lies beside the library itself, in the build tree as in the
// installed layout.
std::string PluginPath() {
  // Passing this function's own address makes dladdr name the object file that holds this code. If
  // that fails, the bare file name goes to dlopen, which then searches the usual library
  // directories.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginPath), &info) == 0 || info.dli_fname == nullptr) {
    return kSystemdPluginFile;
  }
  const std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  // The slash stays in the prefix: for "/usr/lib/libx.so" it is at 8, so substr(0, 9) gives
  // "/usr/lib/".
  return slash == std::string::npos ? kSystemdPluginFile
                                    : library.substr(0, slash + 1) + kSystemdPluginFile;
}

// Either `calls` is set or `reason` is, never both.
struct Loaded {
  const SystemdCalls* calls = nullptr;
  std::string reason;  // why there are none
};

// Loaded once for the process, never unloaded.
const Loaded& Plugin() {
  // A static local is initialised once even when threads race here. A failed load is kept as well,
  // so later calls give the same reason without trying again.
  static const Loaded loaded = [] {
    Loaded result;
    const std::string path = PluginPath();
    // RTLD_NOW resolves functions at load time, so an unresolved one fails here with a reason
    // instead of in the middle of an action.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      result.reason = "systemd support cannot be loaded: " + std::string(why ? why : path);
      return result;
    }
    using Entry = const SystemdCalls* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kSystemdPluginSymbol));
    const SystemdCalls* calls = entry == nullptr ? nullptr : entry();
    // `version` is compared before any function pointer of the table is used, so it has to stay
    // readable at the same place whenever the table changes.
    if (calls == nullptr || calls->version != kSystemdPluginVersion) {
      result.reason = "systemd support cannot be loaded: " + path + " is of another build";
      return result;
    }
    result.calls = calls;
    return result;
  }();
  return loaded;
}

// Used only when `calls` is null, which is when the reason has been filled in.
Outcome Missing() { return SERVICE_FAILURE(kErrService, Plugin().reason); }

}  // namespace

Outcome StartSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  // The first unit function called pays for the load; later ones reuse the table.
  return Plugin().calls ? Plugin().calls->start(unit, settings) : Missing();
}

Outcome StopSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->stop(unit, settings) : Missing();
}

Outcome RestartSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->restart(unit, settings) : Missing();
}

Outcome ReloadSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->reload(unit, settings) : Missing();
}

Outcome PauseSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->pause(unit, settings) : Missing();
}

Outcome ResumeSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->resume(unit, settings) : Missing();
}

Outcome CheckSystemdUnitCanAct(const std::string& unit, const SystemdSettings& settings) {
  return Plugin().calls ? Plugin().calls->canAct(unit, settings) : Missing();
}

Outcome SystemdUnitIsEnabled(const std::string& unit, const SystemdSettings& settings,
                             bool* enabled) {
  // Without the plug-in *enabled is not written, so the outcome must be checked first.
  return Plugin().calls ? Plugin().calls->isEnabled(unit, settings, enabled) : Missing();
}

Outcome InspectSystemdUnit(const std::string& unit, const SystemdSettings& settings,
                           UnitState* state, bool* paused) {
  // The plug-in's inspect writes both outputs even on failure; Missing leaves them untouched.
  return Plugin().calls ? Plugin().calls->inspect(unit, settings, state, paused) : Missing();
}

}  // namespace zevo::syslib
