// The six actions on a service whose processes are our own (its control
// file names a program): started detached, found by their tag and the
// record of their members, signalled directly (service_manager.h tells what
// each action does). Each records the last error when it fails.
#pragma once

#include <sys/types.h>

#include <vector>

#include "syslib/services/service_context.h"
#include "syslib/services/service_manager.h"
#include "syslib/services/service_outcome.h"
#include "syslib/services/service_processes.h"

namespace zevo::syslib {

Outcome StartOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);
Outcome StopOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);
Outcome RestartOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);
Outcome ReloadOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);
Outcome PauseOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);
Outcome ResumeOwnProcesses(const Service& service, const ServiceTimeouts& timeouts);

// The service's live processes, for a look.
std::vector<ProcessStat> Members(const Service& service);
// The main process among `members`; 0 when none is known.
pid_t MainPid(const Service& service, const std::vector<ProcessStat>& members);

}  // namespace zevo::syslib
