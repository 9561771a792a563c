// The two backends of a service (see service_backend.h).
#include "syslib/services/service_backend.h"

#include <string>
#include <vector>

#include "syslib/common/last_error.h"
#include "syslib/services/own_process_actions.h"
#include "syslib/services/service_pid_file.h"
#include "syslib/services/service_state.h"
#include "syslib/services/systemd/systemd_unit_actions.h"
#include "syslib/services/systemd/systemd_unit_state.h"

namespace zevo::syslib {
namespace {

// Each backend's body of each action, ended by a null body.
template <typename Body>
struct ActionBody {
  ServiceAction action;
  // A null here ends the table, so the `action` beside it is never compared.
  Body body;
};

// Walks the rows up to the one with a null body and returns the first match. The closing row also
// says kStart, yet a lookup of kStart ends at its real row, and an action with no row gives
// nullptr, which both callers turn into kErrInvalid.
template <typename Body>
Body FindBody(const ActionBody<Body>* table, ServiceAction action) {
  for (const ActionBody<Body>* row = table; row->body != nullptr; ++row) {
    if (row->action == action) return row->body;
  }
  return nullptr;
}

// Our own processes.

using OwnBody = Outcome (*)(const Service&, const ServiceTimeouts&);

// An action left out here still compiles and fails only when asked for, with "no such action". The
// null row must stay last: rows after it would never be reached.
constexpr ActionBody<OwnBody> kOwnBodies[] = {
    {ServiceAction::kStart, StartOwnProcesses},   {ServiceAction::kStop, StopOwnProcesses},
    {ServiceAction::kRestart, RestartOwnProcesses}, {ServiceAction::kReload, ReloadOwnProcesses},
    {ServiceAction::kPause, PauseOwnProcesses},   {ServiceAction::kResume, ResumeOwnProcesses},
    {ServiceAction::kStart, nullptr},
};

// The pid file must lie where the manager may trust it.
Outcome CheckOwnControl(const Service& service, const ServicePaths& paths) {
  // LoadControl calls this right after it chose the backend, so a pid file outside both folders
  // stops an action before any record of it is written.
  std::string error;
  if (!PidFileLiesIn(service.control.pidFile, {paths.runDir, paths.stateDir}, &error)) {
    return SERVICE_FAILURE(kErrService, "bad control file, " + error);
  }
  return Success();
}

Outcome ActOnOwnProcesses(ServiceAction action, const Service& service,
                          const ServiceTimeouts& timeouts) {
  const OwnBody body = FindBody(kOwnBodies, action);
  if (body == nullptr) return SERVICE_FAILURE(kErrInvalid, "no such action");
  return body(service, timeouts);
}

// The state file, whatever the control file holds (an action reports a
// bad one).
Outcome OwnIsEnabled(const Service& service, const ServiceTimeouts&, bool* enabled) {
  // IsEnabled of the manager also comes here when the control file did not load, with only the
  // name, the state file and the run folder filled in. Nothing else of `service` may be relied on.
  if (ReadEnabledState(service.stateFile, enabled) != 0) return SERVICE_FAILURE(kErrIo, "");
  return Success();
}

Outcome OwnCanAct(const Service&, const ServiceTimeouts&) { return Success(); }

Outcome InspectOwnProcesses(const Service& service, const ServiceTimeouts&, ServiceInfo* info) {
  if (ReadEnabledState(service.stateFile, &info->enabled) != 0) {
    return SERVICE_FAILURE(kErrIo, "");
  }
  // One list serves for running, paused and the main process, so the three answers describe the
  // same moment.
  const std::vector<ProcessStat> members = Members(service);
  info->running = !members.empty();
  // Starts from `running`, so that a service with no members is not called paused. A single member
  // that is neither stopped ('T') nor in a tracing stop ('t') clears it: states T, T, S give
  // false, T, T give true.
  info->paused = info->running;
  for (const ProcessStat& member : members) {
    if (member.state != 'T' && member.state != 't') info->paused = false;
  }
  info->mainPid = MainPid(service, members);
  // With a main pid of 0 no member matches, and the start time keeps the value Inspect of the
  // manager reset it to.
  for (const ProcessStat& member : members) {
    if (member.id.pid == info->mainPid) info->mainStartTicks = member.id.startTime;
  }
  return Success();
}

// A systemd unit.

SystemdSettings Settings(const Service& service, const ServiceTimeouts& timeouts) {
  // The part of the service and its timeouts that the unit functions take; every call on a unit
  // below builds it anew.
  return SystemdSettings{service.runDir, timeouts.job, timeouts.pause};
}

using UnitBody = Outcome (*)(const std::string& unit, const SystemdSettings&);

constexpr ActionBody<UnitBody> kUnitBodies[] = {
    {ServiceAction::kStart, StartSystemdUnit},   {ServiceAction::kStop, StopSystemdUnit},
    {ServiceAction::kRestart, RestartSystemdUnit}, {ServiceAction::kReload, ReloadSystemdUnit},
    {ServiceAction::kPause, PauseSystemdUnit},   {ServiceAction::kResume, ResumeSystemdUnit},
    {ServiceAction::kStart, nullptr},
};

// The unit's name was checked as the file parsed; the rest is systemd's.
Outcome CheckUnitControl(const Service&, const ServicePaths&) { return Success(); }

Outcome ActOnUnit(ServiceAction action, const Service& service, const ServiceTimeouts& timeouts) {
  const UnitBody body = FindBody(kUnitBodies, action);
  if (body == nullptr) return SERVICE_FAILURE(kErrInvalid, "no such action");
  return body(service.control.unit, Settings(service, timeouts));
}

Outcome UnitIsEnabled(const Service& service, const ServiceTimeouts& timeouts, bool* enabled) {
  return SystemdUnitIsEnabled(service.control.unit, Settings(service, timeouts), enabled);
}

Outcome UnitCanAct(const Service& service, const ServiceTimeouts& timeouts) {
  return CheckSystemdUnitCanAct(service.control.unit, Settings(service, timeouts));
}

Outcome InspectUnit(const Service& service, const ServiceTimeouts& timeouts, ServiceInfo* info) {
  info->unit = service.control.unit;
  // `paused` goes straight into *info, while the rest is derived from `state` below. On failure
  // *info is left partly filled, and the manager's Inspect returns -1.
  UnitState state;
  const Outcome outcome =
      InspectSystemdUnit(service.control.unit, Settings(service, timeouts), &state, &info->paused);
  if (!outcome.ok) return outcome;
  info->masked = state.loadState == "masked";
  info->enabled = UnitFileIsEnabled(state.unitFileState);
  info->running = UnitRuns(state);
  // Set apart from `running`: these are the states in which systemd is still on its way from one
  // to another.
  info->changing = state.activeState == "activating" || state.activeState == "deactivating" ||
                   state.activeState == "reloading";
  // Both are zeroed for a unit that does not run, so a pid or time systemd still reports is not
  // taken for a live daemon's.
  info->mainPid = info->running ? state.mainPid : 0;
  info->sinceUsec = info->running ? state.activeEnterUsec : 0;
  return Success();
}

// The entries are matched by position: they must keep the order of ServiceBackend's members.
constexpr ServiceBackend kSystemdUnitBackend = {
    CheckUnitControl, ActOnUnit, UnitIsEnabled, UnitCanAct, InspectUnit,
};

}  // namespace

// Outside the unnamed namespace because the manager names it directly; the systemd backend is
// reached only through BackendFor.
const ServiceBackend kOwnProcessBackend = {
    CheckOwnControl, ActOnOwnProcesses, OwnIsEnabled, OwnCanAct, InspectOwnProcesses,
};

// `unit` alone decides, as the parser refuses a file that gives it beside another key. Both
// backends live as long as the program, so a Service may keep the address of the result.
const ServiceBackend& BackendFor(const ServiceControl& control) {
  return control.unit.empty() ? kOwnProcessBackend : kSystemdUnitBackend;
}

}  // namespace zevo::syslib
