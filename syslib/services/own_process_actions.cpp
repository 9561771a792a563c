// The actions on our own processes (see own_process_actions.h).
#include "syslib/services/own_process_actions.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "syslib/common/atomic_file.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_files.h"
#include "syslib/services/service_pid_file.h"
#include "syslib/services/service_spawn.h"
#include "syslib/services/service_state.h"

namespace zevo::syslib {
namespace {

constexpr std::size_t kMaxPidFileSize = 64;
constexpr std::size_t kMaxMembersFileSize = 64 * 1024;
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kReadyRetry = std::chrono::milliseconds(200);

std::string Milliseconds(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

std::string Cause(const std::string& what, int error) { return what + ": " + std::strerror(error); }

ProcessId RecordedMain(const Service& service) {
  std::string text;
  ProcessId main;
  if (ReadSmallFile(service.mainFile, kMaxPidFileSize, &text, Links::kRefuse) != 0 ||
      !ParseProcessId(text, &main)) {
    return ProcessId();
  }
  return main;
}

pid_t PidFromFile(const std::string& pidFile) {
  std::string text;
  pid_t pid = 0;
  if (ReadSmallFile(pidFile, kMaxPidFileSize, &text) != 0 || !ParsePid(text, &pid)) return 0;
  return pid;
}

// The members recorded when they were last found; false when there is no
// usable record.
bool RecordedMembers(const Service& service, std::vector<ProcessId>* known) {
  std::string text;
  return ReadSmallFile(service.membersFile, kMaxMembersFileSize, &text, Links::kRefuse) == 0 &&
         ParseProcessIds(text, known);
}

bool SameIds(const std::vector<ProcessId>& known, const std::vector<ProcessStat>& found) {
  if (known.size() != found.size()) return false;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (known[i].pid != found[i].id.pid || known[i].startTime != found[i].id.startTime) {
      return false;
    }
  }
  return true;
}

// Keeps the record up to date for the next action; a record that cannot be
// written only costs that action a scan of every process.
void RecordMembers(const Service& service, const std::vector<ProcessId>& known, bool hadRecord,
                   const std::vector<ProcessStat>& found) {
  if (hadRecord && SameIds(known, found)) return;
  if (found.empty()) {
    (void)RemoveFile(service.membersFile);
  } else {
    (void)ReplaceFileAtomically(service.membersFile, FormatProcessIds(found));
  }
}

// The service's members (service_processes.h): from the record of the last
// ones found and their descendants when that finds any, else by reading
// every process, so that "none" is never said on the record's word.
std::vector<ProcessStat> FindMembers(const Service& service) {
  const ProcessId main = RecordedMain(service);
  std::vector<ProcessId> known;
  const bool hadRecord = RecordedMembers(service, &known);
  std::vector<ProcessStat> found;
  if (!hadRecord || !FindServiceMembersFrom(service.tagEntry, main, known, &found) ||
      found.empty()) {
    found = FindServiceMembers(service.tagEntry, main);
  }
  RecordMembers(service, known, hadRecord, found);
  return found;
}

void RemoveProcessRecords(const Service& service) {
  (void)RemoveFile(service.mainFile);
  (void)RemoveFile(service.membersFile);
}

// The main process among `members`: the recorded one, else the one the pid
// file names; 0 when neither is a member.
pid_t FindMainPid(const Service& service, const std::vector<ProcessStat>& members) {
  const ProcessId recorded = RecordedMain(service);
  const pid_t fromFile = PidFromFile(service.control.pidFile);
  pid_t found = 0;
  for (const ProcessStat& member : members) {
    if (member.id.pid == recorded.pid && member.id.startTime == recorded.startTime) {
      return recorded.pid;
    }
    if (member.id.pid == fromFile) found = fromFile;
  }
  return found;
}

void SignalAll(const std::vector<ProcessStat>& members, int signal) {
  for (const ProcessStat& member : members) (void)kill(member.id.pid, signal);
}

// Ends every process of the service: SIGCONT and SIGTERM (a stopped daemon
// acts on SIGTERM only once continued), then SIGKILL for what is left after
// the stop timeout. Records no error: callers decide what a failure means.
Outcome Terminate(const Service& service, const ServiceTimeouts& timeouts) {
  std::set<std::pair<pid_t, unsigned long long>> asked;
  const auto termDeadline = ServiceClock::now() + timeouts.stop;
  for (;;) {
    const std::vector<ProcessStat> members = FindMembers(service);
    if (members.empty()) return Success();
    if (ServiceClock::now() >= termDeadline) break;
    for (const ProcessStat& member : members) {
      if (!asked.insert({member.id.pid, member.id.startTime}).second) continue;
      (void)kill(member.id.pid, SIGCONT);
      (void)kill(member.id.pid, SIGTERM);
    }
    std::this_thread::sleep_for(kPoll);
  }
  const auto killDeadline = ServiceClock::now() + timeouts.kill;
  for (;;) {
    const std::vector<ProcessStat> members = FindMembers(service);
    if (members.empty()) return Success();
    if (ServiceClock::now() >= killDeadline) {
      return Outcome{false, std::to_string(members.size()) + " processes would not end"};
    }
    SignalAll(members, SIGKILL);
    std::this_thread::sleep_for(kPoll);
  }
}

// Clears away a start that failed. The pid file and the main record stay
// when processes survive, so a later stop can still find them.
void Abandon(const Service& service, const ServiceTimeouts& timeouts) {
  if (!Terminate(service, timeouts).ok) return;
  (void)RemoveFile(service.control.pidFile);
  RemoveProcessRecords(service);
}

enum class NewMain { kNotYet, kFound, kStranger };

// Whether the pid file names the new daemon: a live process started no
// earlier than the program (start time `launched`) that is a member of the
// service (tagged, or a descendant of a member, such as the program we
// started). A new process that is no member was not started by us: taking
// it for the daemon would have a later stop signal a stranger.
NewMain FindNewMain(const Service& service, const ProcessId& launched, ProcessId* main,
                    pid_t* named) {
  ProcessStat stat;
  const pid_t pid = PidFromFile(service.control.pidFile);
  if (pid == 0 || !ReadProcessStat(pid, &stat) || !IsLiveState(stat.state)) {
    return NewMain::kNotYet;
  }
  if (stat.id.startTime < launched.startTime) return NewMain::kNotYet;
  const std::vector<ProcessStat> members = FindServiceMembers(service.tagEntry, launched);
  for (const ProcessStat& member : members) {
    if (member.id.pid == pid && member.id.startTime == stat.id.startTime) {
      *main = stat.id;
      // Later actions start from these (Members).
      RecordMembers(service, {}, false, members);
      return NewMain::kFound;
    }
  }
  *named = pid;
  return NewMain::kStranger;
}

// Runs the "ready" command until it succeeds.
Outcome AwaitReady(const Service& service, const ServiceTimeouts& timeouts) {
  const auto deadline = ServiceClock::now() + timeouts.ready;
  for (;;) {
    pid_t child = 0;
    std::string error;
    if (!SpawnDetached(service.control.ready, "", &child, &error)) {
      return SERVICE_FAILURE(kErrService, "ready command: " + error);
    }
    int status = 0;
    const ChildWait wait = WaitForChild(child, deadline, &status);
    if (wait == ChildWait::kExited && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      return Success();
    }
    if (wait == ChildWait::kTimedOut) KillAndReap(child);
    if (FindMembers(service).empty()) {
      return SERVICE_FAILURE(kErrService, "daemon ended before it answered");
    }
    if (ServiceClock::now() + kReadyRetry >= deadline) {
      return SERVICE_FAILURE(kErrService, "no answer within " + Milliseconds(timeouts.ready));
    }
    std::this_thread::sleep_for(kReadyRetry);
  }
}

// Runs the program, which detaches like `smbd --daemon`: its first process
// exits 0 once the daemon has written the pid file. Then records the main
// process and waits for "ready". On failure nothing of it is left running.
Outcome Launch(const Service& service, const ServiceTimeouts& timeouts) {
  const ServiceControl& control = service.control;
  // A pid file of an earlier run must not be taken for the new daemon's.
  const int removed = RemoveFile(control.pidFile);
  if (removed != 0) {
    return SERVICE_FAILURE(kErrService, Cause("cannot remove old pid file", removed));
  }
  // The record of the old main process stays until the new one replaces it:
  // it tells that the service should be running (a start ended halfway is
  // begun again by the next reload). Its process is gone, and the record
  // names it by pid and start time, so it is never taken for another.
  (void)RemoveFile(service.membersFile);

  std::vector<std::string> argv{control.program};
  argv.insert(argv.end(), control.arguments.begin(), control.arguments.end());
  pid_t child = 0;
  std::string error;
  if (!SpawnDetached(argv, service.tagEntry, &child, &error)) {
    return SERVICE_FAILURE(kErrService, error);
  }
  ProcessStat childStat;
  const ProcessId launched{child, ReadProcessStat(child, &childStat) ? childStat.id.startTime : 0};

  const auto deadline = ServiceClock::now() + timeouts.start;
  int status = 0;
  const ChildWait wait = WaitForChild(child, deadline, &status);
  if (wait == ChildWait::kTimedOut) {
    KillAndReap(child);
    Abandon(service, timeouts);
    return SERVICE_FAILURE(kErrService,
                           "program did not detach within " + Milliseconds(timeouts.start));
  }
  if (wait == ChildWait::kExited && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    Abandon(service, timeouts);
    return SERVICE_FAILURE(kErrService, "program " + DescribeWaitStatus(status));
  }

  ProcessId main;
  pid_t named = 0;
  for (NewMain found; (found = FindNewMain(service, launched, &main, &named)) != NewMain::kFound;) {
    if (found == NewMain::kStranger) {
      Abandon(service, timeouts);
      return SERVICE_FAILURE(kErrService, "pid file " + control.pidFile + " names process " +
                                              std::to_string(named) + ", not of the service");
    }
    if (ServiceClock::now() >= deadline) {
      Abandon(service, timeouts);
      return SERVICE_FAILURE(kErrService, "no new daemon in pid file " + control.pidFile);
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (!ReplaceFileAtomically(service.mainFile, FormatProcessId(main))) {
    Abandon(service, timeouts);
    return SERVICE_FAILURE(kErrService, "cannot record the main process in " + service.mainFile);
  }
  if (!control.ready.empty()) {
    const Outcome ready = AwaitReady(service, timeouts);
    if (!ready.ok) Abandon(service, timeouts);
    return ready;
  }
  return Success();
}

Outcome MarkEnabled(const Service& service, bool enabled) {
  // The atomic write has recorded the last error when it fails.
  if (!WriteEnabledState(service.stateFile, enabled)) {
    return Outcome{false, "cannot write state file"};
  }
  return Success();
}

Outcome Start(const Service& service, const ServiceTimeouts& timeouts) {
  const std::vector<ProcessStat> members = FindMembers(service);
  if (FindMainPid(service, members) == 0) {
    // Helpers that outlived their main process (samba-dcerpcd after smbd)
    // would otherwise make the service look started.
    if (!members.empty()) {
      const Outcome ended = Terminate(service, timeouts);
      if (!ended.ok) return SERVICE_FAILURE(kErrService, "old processes: " + ended.reason);
    }
    const Outcome launched = Launch(service, timeouts);
    if (!launched.ok) return launched;
    Checkpoint("start-launched");
  }
  return MarkEnabled(service, true);
}

Outcome Stop(const Service& service, const ServiceTimeouts& timeouts) {
  const Outcome ended = Terminate(service, timeouts);
  if (!ended.ok) return SERVICE_FAILURE(kErrService, ended.reason);
  // A killed daemon leaves its pid file behind.
  (void)RemoveFile(service.control.pidFile);
  RemoveProcessRecords(service);
  return MarkEnabled(service, false);
}

Outcome Restart(const Service& service, const ServiceTimeouts& timeouts) {
  const Outcome ended = Terminate(service, timeouts);
  if (!ended.ok) return SERVICE_FAILURE(kErrService, ended.reason);
  Checkpoint("restart-stopped");
  return Start(service, timeouts);
}

// A service that is enabled and was started, its main process on record,
// but has no process now (its daemon died, or was killed between a
// restart's stop and its start) is started by a reload, as a supervisor
// restarts what it had started: it then runs with the new configuration. A
// stopped or disabled service stays as it is, and so does one that was never
// started (a supervisor reloads no unit it has not started either).
Outcome StartInsteadOfReload(const Service& service, const ServiceTimeouts& timeouts) {
  bool enabled = false;
  if (ReadEnabledState(service.stateFile, &enabled) != 0 || !enabled ||
      RecordedMain(service).pid == 0) {
    return SERVICE_FAILURE(kErrNotRunning, "not running");
  }
  Outcome started = Start(service, timeouts);
  if (started.ok) {
    started.reason = "enabled but not running: started instead";
  } else {
    started.reason = "enabled but not running, and the start failed: " + started.reason;
  }
  return started;
}

Outcome Reload(const Service& service, const ServiceTimeouts& timeouts) {
  const std::vector<ProcessStat> members = FindMembers(service);
  if (members.empty()) return StartInsteadOfReload(service, timeouts);
  const pid_t main = FindMainPid(service, members);
  if (main == 0) {
    SignalAll(members, SIGHUP);
  } else if (kill(main, SIGHUP) != 0) {
    return SERVICE_FAILURE(kErrService, Cause("cannot signal the main process", errno));
  }
  return Success();
}

Outcome Pause(const Service& service, const ServiceTimeouts& timeouts) {
  std::vector<ProcessStat> members = FindMembers(service);
  if (members.empty()) return SERVICE_FAILURE(kErrNotRunning, "not running");
  // Stopping is asynchronous, and a process may fork before it stops: signal
  // until every member shows as stopped.
  const auto deadline = ServiceClock::now() + timeouts.pause;
  for (;;) {
    std::size_t running = 0;
    for (const ProcessStat& member : members) {
      if (member.state == 'T' || member.state == 't') continue;
      ++running;
      (void)kill(member.id.pid, SIGSTOP);
    }
    if (running == 0) return Success();
    if (ServiceClock::now() >= deadline) {
      return SERVICE_FAILURE(kErrService, std::to_string(running) + " processes did not stop");
    }
    std::this_thread::sleep_for(kPoll / 4);
    members = FindMembers(service);
  }
}

Outcome Resume(const Service& service, const ServiceTimeouts&) {
  const std::vector<ProcessStat> members = FindMembers(service);
  if (members.empty()) return SERVICE_FAILURE(kErrNotRunning, "not running");
  SignalAll(members, SIGCONT);
  return Success();
}

}  // namespace

Outcome StartOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Start(service, timeouts);
}
Outcome StopOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Stop(service, timeouts);
}
Outcome RestartOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Restart(service, timeouts);
}
Outcome ReloadOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Reload(service, timeouts);
}
Outcome PauseOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Pause(service, timeouts);
}
Outcome ResumeOwnProcesses(const Service& service, const ServiceTimeouts& timeouts) {
  return Resume(service, timeouts);
}

std::vector<ProcessStat> Members(const Service& service) { return FindMembers(service); }

pid_t MainPid(const Service& service, const std::vector<ProcessStat>& members) {
  return FindMainPid(service, members);
}

}  // namespace zevo::syslib
