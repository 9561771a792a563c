// What to do with the record of an action that a killed call left
// (service_intent.h), before the next action on the service or at the
// server's start. Its aim is what the dead call was asked for: a start or
// restart ends with the service enabled and running, a stop with it
// disabled and stopped, a reload is sent again, and a pause whose caller
// died is resumed (a frozen unit thawed). An action that sets the end state
// itself (start, stop, restart) makes finishing a start, stop or restart
// needless; a pause or resume takes a dead caller's pause over.
#pragma once

#include <optional>
#include <string>

#include "syslib/services/service_manager.h"

namespace zevo::syslib {

enum class Recovery {
  kNone,    // the record stands: a pause whose caller still runs
  kDrop,    // the record goes, the next action covers it
  kStart,   // finish a start or restart
  kStop,    // finish a stop
  kReload,  // send the reload again
  kResume,  // resume what a dead call paused (or was resuming)
};

// `pending` is the record's action, `ownerAlive` whether its process still
// runs, `next` the action about to run (none at the server's start).
Recovery PlanRecovery(const std::string& pending, bool ownerAlive,
                      std::optional<ServiceAction> next);

}  // namespace zevo::syslib
