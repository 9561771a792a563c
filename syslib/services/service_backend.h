// Who runs a service's daemon, chosen once, when its control file loads
// (BackendFor): our own processes, started from the program the file names
// (own_process_actions.h), or systemd, running the unit the file names
// (systemd/systemd_unit_actions.h). Every step of the manager that differs
// between the two goes through the chosen backend; the locks, records and
// log lines around it are the manager's alone.
#pragma once

#include "syslib/services/service_context.h"
#include "syslib/services/service_manager.h"
#include "syslib/services/service_outcome.h"

namespace zevo::syslib {

struct ServiceBackend {
  // What a control file that parsed must hold beyond its syntax.
  Outcome (*checkControl)(const Service& service, const ServicePaths& paths);
  // Carries out one action on the daemon.
  Outcome (*act)(ServiceAction action, const Service& service, const ServiceTimeouts& timeouts);
  Outcome (*isEnabled)(const Service& service, const ServiceTimeouts& timeouts, bool* enabled);
  // Whether an action may be asked now, beyond the room for its records.
  Outcome (*checkCanAct)(const Service& service, const ServiceTimeouts& timeouts);
  // Fills a look at the daemon: every member of ServiceInfo but `pending`.
  Outcome (*inspect)(const Service& service, const ServiceTimeouts& timeouts, ServiceInfo* info);
};

// Our own processes: also whose state file tells whether a service whose
// control file does not load is enabled.
extern const ServiceBackend kOwnProcessBackend;

// The backend of a control file that loaded: systemd's when it names a unit.
const ServiceBackend& BackendFor(const ServiceControl& control);

}  // namespace zevo::syslib
