// The service actions on a systemd unit (see systemd_unit_actions.h).
#include "syslib/services/systemd/systemd_unit_actions.h"

#include <signal.h>

#include <thread>
#include <vector>

#include "syslib/services/service_processes.h"
#include "syslib/services/systemd/systemd_job_result.h"
#include "syslib/services/systemd/systemd_job_wait.h"

namespace zevo::syslib {
namespace {

constexpr char kNotSupported[] = "org.freedesktop.DBus.Error.NotSupported";
constexpr auto kCallBound = std::chrono::seconds(10);
constexpr auto kStopPoll = std::chrono::milliseconds(5);

// What a job must leave when systemd ended it without telling us its result.
enum class Expect { kRunning, kStopped };

struct UnitCall {
  const std::string& unit;
  const SystemdSettings& settings;
  SystemdBus bus;
  UnitState state;
};

int AppendUnit(sd_bus_message* call, const std::string& unit) {
  return sd_bus_message_append(call, "s", unit.c_str());
}

// Connects and reads the unit's state; a unit that systemd does not have
// fails.
Outcome Look(UnitCall* call) {
  std::string reason;
  if (!call->bus.Connect(call->settings.runDir, &reason))
    return SERVICE_FAILURE(kErrService, reason);
  if (!ReadUnitState(call->bus, call->unit, &call->state, &reason)) {
    return SERVICE_FAILURE(kErrService, call->unit + ": " + reason);
  }
  if (call->state.loadState == "not-found") {
    return SERVICE_FAILURE(kErrNotFound, call->unit + " is not installed");
  }
  return Success();
}

// Look, and a masked unit fails every action: systemd neither starts,
// restarts nor reloads it.
Outcome Begin(UnitCall* call) {
  const Outcome looked = Look(call);
  if (!looked.ok) return looked;
  if (!UnitIsInstalled(call->state)) {
    return SERVICE_FAILURE(kErrService, call->unit + " is " + call->state.loadState);
  }
  return Success();
}

std::string StateNow(UnitCall* call) {
  UnitState now;
  std::string ignored;
  return ReadUnitState(call->bus, call->unit, &now, &ignored) ? DescribeUnitState(now) : "";
}

// Queues `method` (StartUnit, StopUnit, ...) with mode "replace" and waits
// for its job to end.
Outcome RunJob(UnitCall* call, const char* method, Expect expect) {
  JobWatch watch;
  std::string reason;
  if (!watch.Listen(call->bus, &reason)) return SERVICE_FAILURE(kErrService, reason);
  BusMessage reply;
  const auto append = [call](sd_bus_message* message) {
    return sd_bus_message_append(message, "ss", call->unit.c_str(), "replace");
  };
  if (!call->bus.CallManager(method, append, kCallBound, &reply, &reason)) {
    return SERVICE_FAILURE(kErrService, reason);
  }
  const char* job = nullptr;
  const int read = sd_bus_message_read(reply.get(), "o", &job);
  if (read < 0) return SERVICE_FAILURE(kErrService, BusCause(method, read));
  std::string result;
  if (!watch.Wait(job, call->settings.job, &result, &reason)) {
    const std::string state = StateNow(call);
    return SERVICE_FAILURE(kErrService, std::string(method) + ": " + reason +
                                            (state.empty() ? "" : ", unit " + state));
  }
  if (result.empty()) {
    // The job is gone and its word lost: the unit's state tells.
    UnitState now;
    if (!ReadUnitState(call->bus, call->unit, &now, &reason)) {
      return SERVICE_FAILURE(kErrService, reason);
    }
    const bool runs = UnitRuns(now) && now.activeState != "failed";
    if (runs == (expect == Expect::kRunning)) return Success();
    return SERVICE_FAILURE(kErrService,
                           std::string(method) + ": job ended, unit " + DescribeUnitState(now));
  }
  const JobVerdict verdict =
      JudgeJobResult(result, call->unit, result == "done" ? "" : StateNow(call));
  if (!verdict.ok) return SERVICE_FAILURE(kErrService, std::string(method) + ": " + verdict.reason);
  return Success();
}

// How many links a reply of EnableUnitFiles or DisableUnitFiles lists as
// changed (its a(sss)), or a negative sd-bus error.
int CountChanges(sd_bus_message* reply) {
  int result = sd_bus_message_enter_container(reply, 'a', "(sss)");
  int changes = 0;
  while (result > 0) {
    const char* type = nullptr;
    const char* path = nullptr;
    const char* source = nullptr;
    result = sd_bus_message_read(reply, "(sss)", &type, &path, &source);
    if (result > 0) ++changes;
  }
  return result < 0 ? result : changes;
}

// Enables or disables the unit file; reloads systemd when a link changed,
// so that its view of the unit matches the disk (as systemctl does).
Outcome SetUnitFileEnabled(UnitCall* call, bool enabled) {
  BusMessage reply;
  std::string reason;
  const char* method = enabled ? "EnableUnitFiles" : "DisableUnitFiles";
  const auto append = [call, enabled](sd_bus_message* message) {
    int result = sd_bus_message_append_strv(
        message, std::vector<char*>{const_cast<char*>(call->unit.c_str()), nullptr}.data());
    if (result >= 0) result = sd_bus_message_append(message, "b", 0);             // runtime: no
    if (result >= 0 && enabled) result = sd_bus_message_append(message, "b", 0);  // force: no
    return result;
  };
  if (!call->bus.CallManager(method, append, call->settings.job, &reply, &reason)) {
    return SERVICE_FAILURE(kErrService, reason);
  }
  int carriesInstallInfo = 0;
  int result = enabled ? sd_bus_message_read(reply.get(), "b", &carriesInstallInfo) : 0;
  if (result >= 0) result = CountChanges(reply.get());
  if (result < 0) return SERVICE_FAILURE(kErrService, BusCause(method, result));
  if (result > 0) {
    BusMessage reloaded;
    if (!call->bus.CallManager("Reload", nullptr, call->settings.job, &reloaded, &reason)) {
      return SERVICE_FAILURE(kErrService, reason);
    }
  }
  return Success();
}

// The pids of the unit's processes (GetUnitProcesses: a(sus)).
bool UnitProcesses(UnitCall* call, std::vector<pid_t>* pids, std::string* reason) {
  BusMessage reply;
  pids->clear();
  const auto append = [call](sd_bus_message* message) { return AppendUnit(message, call->unit); };
  if (!call->bus.CallManager("GetUnitProcesses", append, kCallBound, &reply, reason)) return false;
  int result = sd_bus_message_enter_container(reply.get(), 'a', "(sus)");
  while (result > 0) {
    const char* cgroup = nullptr;
    uint32_t pid = 0;
    const char* command = nullptr;
    result = sd_bus_message_read(reply.get(), "(sus)", &cgroup, &pid, &command);
    if (result > 0) pids->push_back(static_cast<pid_t>(pid));
  }
  if (result < 0) *reason = BusCause("GetUnitProcesses", result);
  return result >= 0;
}

bool SignalUnit(UnitCall* call, int signal, std::string* reason) {
  BusMessage reply;
  const auto append = [call, signal](sd_bus_message* message) {
    return sd_bus_message_append(message, "ssi", call->unit.c_str(), "all", signal);
  };
  return call->bus.CallManager("KillUnit", append, kCallBound, &reply, reason);
}

// Stopped by a signal, or gone.
bool IsStopped(pid_t pid) {
  ProcessStat stat;
  return !ReadProcessStat(pid, &stat) || !IsLiveState(stat.state) || stat.state == 'T' ||
         stat.state == 't';
}

bool IsStoppedBySignal(pid_t pid) {
  ProcessStat stat;
  return ReadProcessStat(pid, &stat) && (stat.state == 'T' || stat.state == 't');
}

// Without a freezer: SIGSTOP to all the unit's processes until each shows
// as stopped (a process may fork before it stops).
Outcome StopEveryProcess(UnitCall* call) {
  const auto deadline = std::chrono::steady_clock::now() + call->settings.pause;
  std::string reason;
  for (;;) {
    std::vector<pid_t> pids;
    if (!SignalUnit(call, SIGSTOP, &reason) || !UnitProcesses(call, &pids, &reason)) {
      return SERVICE_FAILURE(kErrService, reason);
    }
    std::size_t running = 0;
    for (const pid_t pid : pids) running += IsStopped(pid) ? 0 : 1;
    if (running == 0) return Success();
    if (std::chrono::steady_clock::now() >= deadline) {
      return SERVICE_FAILURE(kErrService, std::to_string(running) + " processes did not stop");
    }
    std::this_thread::sleep_for(kStopPoll);
  }
}

// FreezeUnit or ThawUnit; *unsupported when systemd cannot freeze here.
Outcome Freezer(UnitCall* call, const char* method, bool* unsupported) {
  BusMessage reply;
  std::string reason;
  std::string errorName;
  const auto append = [call](sd_bus_message* message) { return AppendUnit(message, call->unit); };
  *unsupported = false;
  if (call->bus.CallManager(method, append, call->settings.job, &reply, &reason, &errorName)) {
    return Success();
  }
  if (errorName == kNotSupported) {
    *unsupported = true;
    return Success();
  }
  return SERVICE_FAILURE(kErrService, reason);
}

// A frozen unit is thawed before it is stopped or restarted, so that its
// processes can act on the stop.
Outcome ThawIfFrozen(UnitCall* call) {
  if (!UnitIsFrozen(call->state)) return Success();
  bool unsupported = false;
  return Freezer(call, "ThawUnit", &unsupported);
}

Outcome NotRunning(const UnitCall& call) {
  return SERVICE_FAILURE(kErrNotRunning,
                         "not running (unit " + DescribeUnitState(call.state) + ")");
}

}  // namespace

Outcome StartSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (outcome.ok) outcome = SetUnitFileEnabled(&call, true);
  if (outcome.ok) outcome = RunJob(&call, "StartUnit", Expect::kRunning);
  return outcome;
}

Outcome StopSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (outcome.ok) outcome = ThawIfFrozen(&call);
  if (outcome.ok) outcome = RunJob(&call, "StopUnit", Expect::kStopped);
  if (outcome.ok) outcome = SetUnitFileEnabled(&call, false);
  return outcome;
}

Outcome RestartSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (outcome.ok) outcome = ThawIfFrozen(&call);
  if (outcome.ok) outcome = SetUnitFileEnabled(&call, true);
  if (outcome.ok) outcome = RunJob(&call, "RestartUnit", Expect::kRunning);
  return outcome;
}

Outcome ReloadSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (!outcome.ok) return outcome;
  if (UnitRuns(call.state)) return RunJob(&call, "ReloadUnit", Expect::kRunning);
  // As systemd starts an enabled unit at boot: one that should run but does
  // not (its daemon died, or a killed call stopped it) runs again, with the
  // new configuration.
  if (!UnitFileIsEnabled(call.state.unitFileState)) return NotRunning(call);
  outcome = RunJob(&call, "StartUnit", Expect::kRunning);
  outcome.reason = outcome.ok ? "enabled but not running: started instead"
                              : "enabled but not running, and the start failed: " + outcome.reason;
  return outcome;
}

Outcome PauseSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (!outcome.ok) return outcome;
  if (!UnitRuns(call.state)) return NotRunning(call);
  bool unsupported = false;
  outcome = Freezer(&call, "FreezeUnit", &unsupported);
  if (outcome.ok && unsupported) outcome = StopEveryProcess(&call);
  return outcome;
}

Outcome ResumeSystemdUnit(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  Outcome outcome = Begin(&call);
  if (!outcome.ok) return outcome;
  if (!UnitRuns(call.state)) return NotRunning(call);
  bool unsupported = false;
  outcome = Freezer(&call, "ThawUnit", &unsupported);
  std::string reason;
  if (outcome.ok && unsupported && !SignalUnit(&call, SIGCONT, &reason)) {
    return SERVICE_FAILURE(kErrService, reason);
  }
  return outcome;
}

Outcome SystemdUnitIsEnabled(const std::string& unit, const SystemdSettings& settings,
                             bool* enabled) {
  SystemdBus bus;
  std::string reason;
  std::string fileState;
  if (!bus.Connect(settings.runDir, &reason) ||
      !ReadUnitFileState(bus, unit, &fileState, &reason)) {
    return SERVICE_FAILURE(kErrService, unit + ": " + reason);
  }
  *enabled = UnitFileIsEnabled(fileState);
  return Success();
}

Outcome InspectSystemdUnit(const std::string& unit, const SystemdSettings& settings,
                           UnitState* state, bool* paused) {
  UnitCall call{unit, settings, {}, {}};
  // A masked unit may still run: it is read as it is.
  const Outcome outcome = Look(&call);
  *state = call.state;
  *paused = false;
  if (!outcome.ok) return outcome;
  *paused =
      UnitRuns(call.state) && (UnitIsFrozen(call.state) ||
                               (call.state.mainPid > 0 && IsStoppedBySignal(call.state.mainPid)));
  return outcome;
}

Outcome CheckSystemdUnitCanAct(const std::string& unit, const SystemdSettings& settings) {
  UnitCall call{unit, settings, {}, {}};
  return Begin(&call);
}

}  // namespace zevo::syslib
