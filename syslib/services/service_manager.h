// The service manager: starts, stops, restarts, reloads, pauses and resumes
// the real processes of a service defined by a control file
// (service_control.h), keeps its enabled state and logs every action
// (service_log.h). The public VLIBService* functions run it on the
// appliance's fixed paths; tests run it on folders of their own.
//
// A control file that names a systemd unit (`unit = smbd.service`) hands
// the service to systemd instead (systemd/systemd_unit_actions.h): the same
// actions, lock, records and log, with systemd running the daemon and
// keeping whether it is enabled.
//
// A service NAME has, in the state folder: NAME ("enabled"/"disabled"),
// NAME.lock (held for the whole of each action, so actions on one service
// never overlap, in threads or processes), NAME.main (pid and start time
// of the main process), NAME.intent and NAME.paused, the records of
// actions under way (service_intent.h), and NAME.owed, an action that
// failed and is still owed (FinishOwedActions). Its processes carry
// ZEVO_SERVICE=<tag> with tag
// "<device>:<inode of the state folder>/NAME", so services of different
// appliance trees never mix (service_processes.h tells how members are found).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "syslib/common/appliance_paths.h"

namespace zevo::syslib {

struct ServicePaths {
  std::string controlDir;  // NAME.cfg
  std::string stateDir;    // NAME, NAME.lock, NAME.main; created when missing
  std::string logFile;     // the service log; its folder is created when missing
  std::string runDir = paths::kRunDir;  // pid files lie here or in stateDir
};

// Bounds of the waits; the defaults suit real daemons.
struct ServiceTimeouts {
  std::chrono::milliseconds start{20000};  // program detaches and its pid file names it
  std::chrono::milliseconds ready{20000};  // the "ready" command succeeds
  std::chrono::milliseconds stop{10000};   // processes end after SIGTERM, before SIGKILL
  std::chrono::milliseconds kill{5000};    // processes end after SIGKILL
  std::chrono::milliseconds pause{5000};   // processes show as stopped after SIGSTOP
  std::chrono::milliseconds job{60000};    // a systemd job (start, stop, ...) ends
};

enum class ServiceAction { kStart, kStop, kRestart, kReload, kPause, kResume };

// What a look at a service finds, without acting on it.
struct ServiceInfo {
  bool enabled = false;
  bool running = false;  // some process of the service is alive
  bool paused = false;   // its processes are stopped by a pause (frozen, for a systemd unit)
  bool changing = false; // a systemd unit on its way up, down or reloading
  bool masked = false;   // a systemd unit that is masked: no action may be asked of it
  pid_t mainPid = 0;     // its main process, 0 when none runs (or it is not known)
  unsigned long long mainStartTicks = 0;  // the main process's start, clock ticks after boot
  unsigned long long sinceUsec = 0;  // systemd: when the unit became active, µs after the epoch
  std::string unit;      // the systemd unit that runs it, "" for our own processes
  std::string pending;   // an action a killed call left unfinished, "" for none
};

// For tests: called at the points where a kill leaves an action half done
// ("acting": records written, nothing done yet; "restart-stopped": a
// restart's old daemon ended, the new one not started; "start-launched":
// the daemon runs, the service not yet marked enabled). Null: none.
using ServiceCheckpoint = void (*)(const char* point);
void SetServiceCheckpoint(ServiceCheckpoint checkpoint);

class ServiceManager {
 public:
  explicit ServiceManager(ServicePaths paths, ServiceTimeouts timeouts = ServiceTimeouts());

  // True when service `name` is enabled. False also on failure (a bad name,
  // an unreadable state file), with the last error recorded.
  bool IsEnabled(const char* name) const;

  // Carries out `action` on service `name` and appends its line to the
  // service log (a failure's reason also to the system log). Below, what
  // each action does to our own processes; for a systemd unit,
  // systemd/systemd_unit_actions.h tells. 0 on success; -1 on failure with the last error recorded:
  // kErrInvalid (null or bad name: letters, digits, '_' and '-' only, at
  // most 64; nothing is logged), kErrNotFound (no control file),
  // kErrNotRunning (pause or resume of a service that does not run,
  // reload of one that is not to be started again, as below), kErrService (the program could not be started or stopped, a bad
  // control file: not a regular file, or naming a pid file outside runDir
  // and stateDir), kErrIo or kErrLocked (its files).
  //
  //   start    runs the program unless the service's main process is alive,
  //            waits until the program has detached, its pid file names the
  //            new daemon and "ready" succeeds; marks the service enabled.
  //            The process the pid file names must be a member of the
  //            service (service_processes.h), or the start fails.
  //   stop     SIGCONT and SIGTERM to every process of the service, SIGKILL
  //            to those left after the stop timeout; removes the pid file;
  //            marks it disabled. Succeeds when nothing runs.
  //   restart  stop when running, then start
  //   reload   SIGHUP to the main process (to every process without one); a
//            service that is enabled and was started (its main process on
//            record) but has no process now is started instead, noted in its
//            log line; a stopped, disabled or never started one fails with
//            kErrNotRunning
  //   pause    SIGSTOP to every process, until all show as stopped
  //   resume   SIGCONT to every process
  //
  // Before it acts, an action resumes the other services' pauses whose
  // callers have gone (HealDeadPauses), finishes or undoes what a killed
  // call left on its own (service_recovery.h), logged as a line of its
  // own, then records what it is about to do (service_intent.h).
  int Run(ServiceAction action, const char* name) const;

  // Finishes or undoes what a killed call left on service `name`, as the
  // next action would, under its lock: for the server's start. 1 when it
  // acted (logged), 0 when there was nothing to do, -1 on failure with the
  // last error recorded.
  int Recover(const char* name) const;

  // Recover for every service that has a control file; how many acted.
  int RecoverAll() const;

  // Whether an action on service `name` could be carried out and recorded
  // now, without acting: its control file loads, its unit (if any) is not
  // masked, and its state folder has room for the action's records (a
  // record is written there and removed). For a set, before it writes
  // anything. 0 when it could; -1 with the last error recorded and the
  // reason in the system log.
  int CheckCanAct(const char* name) const;

  // Carries out again, for every service, the start, stop, restart or
  // reload that failed in an earlier call and that no later action has
  // covered (its record NAME.owed): the settings it was to apply are
  // written, and a later set that finds them already so changes nothing
  // and asks no action. Passes over a service whose lock another holds.
  // Each is a line of the service log; one that fails again stays owed,
  // its reason in the system log. How many were done.
  int FinishOwedActions() const;

  // Resumes (thaws) every service whose pause's caller has gone, as Recover
  // would, but passes over `except` and any service whose lock another
  // holds: the action under way there heals it itself. Cheap when nothing
  // is paused (one failed open a service), so it runs before every action.
  // How many it resumed; `*recordsLeft` (when given) whether any pause's
  // record is still there after it.
  int HealDeadPauses(const char* except = nullptr, bool* recordsLeft = nullptr) const;

  // Looks at service `name` without its lock (and without recovering), so that a look never waits
  // for an action in progress (a restart may take its whole start timeout);
  // it may then see the service half started or half stopped. 0 with
  // `*info` filled; -1 with the last error recorded, as for Run (a missing
  // control file is kErrNotFound).
  int Inspect(const char* name, ServiceInfo* info) const;

 private:
  ServicePaths paths_;
  ServiceTimeouts timeouts_;
};

}  // namespace zevo::syslib
