// Systemd's part of the library as a plug-in of its own. sd-bus brings
// libsystemd and six more libraries (gcrypt, lzma, zstd, lz4, cap,
// gpg-error) into every process that loads the library, and a process that
// asks no service run by systemd (a get, a call on a tree whose services
// are the library's own) pays their loading for nothing. So the unit
// functions (systemd_unit_actions.h) live in libzevo-syslib-systemd.so,
// loaded beside the library the first time one is asked; the library's
// own functions of those names hand over to it (systemd_calls.cpp).
#pragma once

#include <string>

#include "syslib/services/service_outcome.h"
#include "syslib/services/systemd/systemd_unit_actions.h"

namespace zevo::syslib {

constexpr char kSystemdPluginFile[] = "libzevo-syslib-systemd.so";
constexpr char kSystemdPluginSymbol[] = "zevo_syslib_systemd_calls";
// Moves whenever the table changes, so that a plug-in of another build is
// refused rather than called wrongly.
constexpr int kSystemdPluginVersion = 2;

using UnitAction = Outcome (*)(const std::string& unit, const SystemdSettings& settings);

struct SystemdCalls {
  int version;
  UnitAction start;
  UnitAction stop;
  UnitAction restart;
  UnitAction reload;
  UnitAction pause;
  UnitAction resume;
  UnitAction canAct;
  Outcome (*isEnabled)(const std::string& unit, const SystemdSettings& settings, bool* enabled);
  Outcome (*inspect)(const std::string& unit, const SystemdSettings& settings, UnitState* state,
                     bool* paused);
};

}  // namespace zevo::syslib
