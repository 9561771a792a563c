// The service manager (see service_manager.h).
#include "standins/syslib/services/service_manager.h"

#include <dirent.h>
#include <signal.h>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "standins/syslib/common/atomic_file.h"
#include "standins/syslib/common/last_error.h"
#include "standins/syslib/services/service_control.h"
#include "standins/syslib/services/service_files.h"
#include "standins/syslib/services/service_intent.h"
#include "standins/syslib/services/service_log.h"
#include "standins/syslib/services/service_outcome.h"
#include "standins/syslib/services/service_pid_file.h"
#include "standins/syslib/services/service_processes.h"
#include "standins/syslib/services/service_recovery.h"
#include "standins/syslib/services/service_spawn.h"
#include "standins/syslib/services/service_state.h"
#include "standins/syslib/services/systemd/systemd_unit_actions.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

constexpr char kTagVariable[] = "ZEVO_SERVICE=";
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxPidFileSize = 64;
constexpr std::size_t kMaxMembersFileSize = 64 * 1024;
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kReadyRetry = std::chrono::milliseconds(200);

// Everything an action needs to know about its service.
std::atomic<ServiceCheckpoint> gCheckpoint{nullptr};

void Checkpoint(const char* point) {
  const ServiceCheckpoint checkpoint = gCheckpoint.load();
  if (checkpoint != nullptr) checkpoint(point);
}

struct Service {
  std::string name;
  std::string tagEntry;   // ZEVO_SERVICE=<device>:<inode>/<name>
  std::string stateFile;  // "enabled" or "disabled"
  std::string lockFile;
  std::string mainFile;   // pid and start time of the main process
  std::string membersFile;  // the members last found, one "PID STARTTIME" a line
  std::string intentFile;   // the action under way (service_intent.h)
  std::string pausedFile;   // a pause not yet resumed
  std::string runDir;       // where systemd shows that it runs
  ServiceControl control;
};

std::string Milliseconds(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

std::string Cause(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool IsValidName(const char* name) {
  if (name == nullptr || *name == '\0' || std::strlen(name) > kMaxNameLength) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const bool letterOrDigit =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!letterOrDigit && *c != '_' && *c != '-') return false;
  }
  return true;
}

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
std::vector<ProcessStat> Members(const Service& service) {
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
pid_t MainPid(const Service& service, const std::vector<ProcessStat>& members) {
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
    const std::vector<ProcessStat> members = Members(service);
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
    const std::vector<ProcessStat> members = Members(service);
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
    if (Members(service).empty()) {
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
  const std::vector<ProcessStat> members = Members(service);
  if (MainPid(service, members) == 0) {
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
  const std::vector<ProcessStat> members = Members(service);
  if (members.empty()) return StartInsteadOfReload(service, timeouts);
  const pid_t main = MainPid(service, members);
  if (main == 0) {
    SignalAll(members, SIGHUP);
  } else if (kill(main, SIGHUP) != 0) {
    return SERVICE_FAILURE(kErrService, Cause("cannot signal the main process", errno));
  }
  return Success();
}

Outcome Pause(const Service& service, const ServiceTimeouts& timeouts) {
  std::vector<ProcessStat> members = Members(service);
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
    members = Members(service);
  }
}

Outcome Resume(const Service& service, const ServiceTimeouts&) {
  const std::vector<ProcessStat> members = Members(service);
  if (members.empty()) return SERVICE_FAILURE(kErrNotRunning, "not running");
  SignalAll(members, SIGCONT);
  return Success();
}

// The same actions on a unit that systemd runs.
SystemdSettings Settings(const std::string& runDir, const ServiceTimeouts& timeouts) {
  return SystemdSettings{runDir, timeouts.job, timeouts.pause};
}

using ActionBody = Outcome (*)(const Service&, const ServiceTimeouts&);
using UnitBody = Outcome (*)(const std::string& unit, const SystemdSettings&);

struct ActionRule {
  ServiceAction action;
  const char* word;  // in the service log and the records
  ActionBody body;   // on our own processes
  UnitBody unitBody; // on a systemd unit
};

constexpr ActionRule kActionRules[] = {
    {ServiceAction::kStart, "start", Start, StartSystemdUnit},
    {ServiceAction::kStop, "stop", Stop, StopSystemdUnit},
    {ServiceAction::kRestart, "restart", Restart, RestartSystemdUnit},
    {ServiceAction::kReload, "reload", Reload, ReloadSystemdUnit},
    {ServiceAction::kPause, "pause", Pause, PauseSystemdUnit},
    {ServiceAction::kResume, "resume", Resume, ResumeSystemdUnit},
    {ServiceAction::kStart, nullptr, nullptr, nullptr},
};

const ActionRule* FindAction(ServiceAction action) {
  for (const ActionRule* rule = kActionRules; rule->word != nullptr; ++rule) {
    if (rule->action == action) return rule;
  }
  return nullptr;
}

Outcome Perform(const ActionRule& rule, const Service& service, const ServiceTimeouts& timeouts) {
  if (!service.control.unit.empty()) {
    return rule.unitBody(service.control.unit, Settings(service.runDir, timeouts));
  }
  return rule.body(service, timeouts);
}

// Carries out `rule` with its records: the intent before anything is done,
// the pause's record before a pause and until what ends it.
Outcome Act(const ActionRule& rule, const Service& service, const ServiceTimeouts& timeouts) {
  const ServiceIntent mine{rule.word, CurrentProcess()};
  // The atomic write has recorded the last error when it fails.
  if (!WriteServiceIntent(service.intentFile, mine)) {
    return Outcome{false, "cannot record the action in " + service.intentFile};
  }
  if (rule.action == ServiceAction::kPause && !WriteServiceIntent(service.pausedFile, mine)) {
    RemoveServiceIntent(service.intentFile);
    return Outcome{false, "cannot record the pause in " + service.pausedFile};
  }
  Checkpoint("acting");
  const Outcome outcome = Perform(rule, service, timeouts);
  // A failed pause keeps its record: some processes may be stopped, and the
  // caller resumes them (or, should it die, the next action does). A resume
  // ends it whatever its outcome: its caller has it reported.
  const bool pauseOver =
      rule.action == ServiceAction::kResume ||
      (outcome.ok && (rule.action == ServiceAction::kStop || rule.action == ServiceAction::kRestart));
  if (pauseOver) RemoveServiceIntent(service.pausedFile);
  RemoveServiceIntent(service.intentFile);
  return outcome;
}

std::optional<ServiceAction> RecoveryAction(Recovery plan) {
  switch (plan) {
    case Recovery::kStart: return ServiceAction::kStart;
    case Recovery::kStop: return ServiceAction::kStop;
    case Recovery::kReload: return ServiceAction::kReload;
    case Recovery::kResume: return ServiceAction::kResume;
    case Recovery::kNone:
    case Recovery::kDrop: break;
  }
  return std::nullopt;
}

// Carries out `plan` for the record `left`, logging it as a line of its own.
bool Finish(Recovery plan, const ServiceIntent& left, const Service& service,
            const ServicePaths& paths, const ServiceTimeouts& timeouts) {
  const std::optional<ServiceAction> action = RecoveryAction(plan);
  if (!action) return false;
  const ActionRule* rule = FindAction(*action);
  const Outcome outcome = Perform(*rule, service, timeouts);
  std::string note = "finishing the " + left.action + " of a killed call (process " +
                     std::to_string(left.owner.pid) + ")";
  if (!outcome.reason.empty()) note += ": " + outcome.reason;
  (void)AppendServiceLog(paths.logFile, rule->word, service.name, outcome.ok, note);
  return true;
}

// Finishes or undoes what killed calls left (service_recovery.h) before
// `next` (none at the server's start). True when it acted.
bool RecoverLeftovers(const Service& service, const ServicePaths& paths,
                      const ServiceTimeouts& timeouts, std::optional<ServiceAction> next) {
  bool acted = false;
  ServiceIntent left;
  // Under the lock, the record of an action is always a dead call's.
  if (ReadServiceIntent(service.intentFile, &left)) {
    const Recovery plan = PlanRecovery(left.action, false, next);
    acted = Finish(plan, left, service, paths, timeouts);
    if (plan == Recovery::kResume) RemoveServiceIntent(service.pausedFile);
    RemoveServiceIntent(service.intentFile);
  }
  if (ReadServiceIntent(service.pausedFile, &left)) {
    const Recovery plan = PlanRecovery(left.action, OwnerIsAlive(left.owner), next);
    if (plan == Recovery::kResume) {
      acted = Finish(plan, left, service, paths, timeouts) || acted;
      RemoveServiceIntent(service.pausedFile);
    }
  }
  return acted;
}

// A half-done action for a look: a record whose process is gone.
std::string PendingAction(const Service& service) {
  ServiceIntent left;
  if (ReadServiceIntent(service.intentFile, &left) && !OwnerIsAlive(left.owner)) {
    return left.action;
  }
  if (ReadServiceIntent(service.pausedFile, &left) && !OwnerIsAlive(left.owner)) {
    return left.action;
  }
  return "";
}

// Fills in the service's files and tag, creating the state folder.
Outcome Prepare(const ServicePaths& paths, const std::string& name, Service* service) {
  const int made = MakeFolders(paths.stateDir);
  if (made != 0) return SERVICE_FAILURE(kErrIo, Cause("cannot create state folder", made));
  struct stat folder;
  if (stat(paths.stateDir.c_str(), &folder) != 0) {
    return SERVICE_FAILURE(kErrIo, Cause("cannot read state folder", errno));
  }
  service->name = name;
  service->tagEntry = kTagVariable + std::to_string(folder.st_dev) + ":" +
                      std::to_string(folder.st_ino) + "/" + name;
  service->stateFile = paths.stateDir + "/" + name;
  service->lockFile = service->stateFile + ".lock";
  service->mainFile = service->stateFile + ".main";
  service->membersFile = service->stateFile + ".members";
  service->intentFile = service->stateFile + ".intent";
  service->pausedFile = service->stateFile + ".paused";
  service->runDir = paths.runDir;
  return Success();
}

Outcome LoadControl(const ServicePaths& paths, Service* service) {
  std::string error;
  switch (LoadServiceControl(paths.controlDir + "/" + service->name + ".cfg", &service->control,
                             &error)) {
    case ControlLoad::kLoaded:
      if (!service->control.unit.empty()) return Success();  // systemd's to run
      if (!PidFileLiesIn(service->control.pidFile, {paths.runDir, paths.stateDir}, &error)) {
        return SERVICE_FAILURE(kErrService, "bad control file, " + error);
      }
      return Success();
    case ControlLoad::kMissing:
      return SERVICE_FAILURE(kErrNotFound, error);
    case ControlLoad::kNotRegular:
      return SERVICE_FAILURE(kErrNotRegular, error);
    case ControlLoad::kUnreadable:
      return SERVICE_FAILURE(kErrIo, error);
    case ControlLoad::kInvalid:
      break;
  }
  return SERVICE_FAILURE(kErrService, error);
}

}  // namespace

ServiceManager::ServiceManager(ServicePaths paths, ServiceTimeouts timeouts)
    : paths_(std::move(paths)), timeouts_(timeouts) {}

bool ServiceManager::IsEnabled(const char* name) const {
  if (!IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  // A unit's enabled state is systemd's; any other service's is its state
  // file, whatever its control file holds (an action reports a bad one).
  ServiceControl control;
  std::string error;
  if (LoadServiceControl(paths_.controlDir + "/" + name + ".cfg", &control, &error) ==
          ControlLoad::kLoaded &&
      !control.unit.empty()) {
    bool enabled = false;
    const Outcome outcome = SystemdUnitIsEnabled(control.unit, Settings(paths_.runDir, timeouts_), &enabled);
    if (!outcome.ok) RecordErrorReason(outcome.reason);
    return outcome.ok && enabled;
  }
  bool enabled = false;
  if (ReadEnabledState(paths_.stateDir + "/" + name, &enabled) != 0) {
    SYSLIB_ERROR(kErrIo);
    return false;
  }
  return enabled;
}

namespace {

// A failed action's reason goes with its last error, and to the system log,
// where the call that asked for it keeps it among its lines.
void ReportFailure(const char* action, const char* name, const std::string& reason) {
  RecordErrorReason(reason);
  syslog(LOG_ERR, "service %s %s failed: %s", action, name, reason.c_str());
}

}  // namespace

int ServiceManager::Run(ServiceAction action, const char* name) const {
  const ActionRule* rule = FindAction(action);
  if (rule == nullptr || !IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  Service service;
  ServiceLock lock;
  Outcome outcome = Prepare(paths_, name, &service);
  if (outcome.ok) {
    const int locked = lock.Acquire(service.lockFile);
    if (locked != 0) {
      outcome = SERVICE_FAILURE(kErrLocked, "cannot lock " + service.lockFile + ": " +
                                                DescribeOpenError(locked));
    }
  }
  if (outcome.ok) outcome = LoadControl(paths_, &service);
  if (outcome.ok) {
    (void)RecoverLeftovers(service, paths_, timeouts_, action);
    outcome = Act(*rule, service, timeouts_);
  }
  // Logged under the lock, so the log's order is the order of the actions.
  // The outcome stands even when the line cannot be written.
  (void)AppendServiceLog(paths_.logFile, rule->word, name, outcome.ok, outcome.reason);
  if (!outcome.ok) ReportFailure(rule->word, name, outcome.reason);
  return outcome.ok ? 0 : -1;
}

int ServiceManager::Recover(const char* name) const {
  if (!IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  Service service;
  ServiceLock lock;
  Outcome outcome = Prepare(paths_, name, &service);
  if (outcome.ok) {
    const int locked = lock.Acquire(service.lockFile);
    if (locked != 0) outcome = SERVICE_FAILURE(kErrLocked, DescribeOpenError(locked));
  }
  if (outcome.ok) outcome = LoadControl(paths_, &service);
  if (!outcome.ok) return -1;
  return RecoverLeftovers(service, paths_, timeouts_, std::nullopt) ? 1 : 0;
}

int ServiceManager::RecoverAll() const {
  constexpr char kSuffix[] = ".cfg";
  DIR* folder = opendir(paths_.controlDir.c_str());
  if (folder == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string file = entry->d_name;
    const std::size_t suffix = sizeof kSuffix - 1;
    if (file.size() > suffix && file.compare(file.size() - suffix, suffix, kSuffix) == 0) {
      names.push_back(file.substr(0, file.size() - suffix));
    }
  }
  closedir(folder);
  int acted = 0;
  for (const std::string& name : names) {
    if (IsValidName(name.c_str()) && Recover(name.c_str()) > 0) ++acted;
  }
  return acted;
}

int ServiceManager::Inspect(const char* name, ServiceInfo* info) const {
  *info = ServiceInfo();
  if (!IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  Service service;
  Outcome outcome = Prepare(paths_, name, &service);
  if (outcome.ok) outcome = LoadControl(paths_, &service);
  if (!outcome.ok) {
    RecordErrorReason(outcome.reason);
    return -1;
  }
  info->pending = PendingAction(service);
  if (!service.control.unit.empty()) {
    info->unit = service.control.unit;
    UnitState state;
    outcome = InspectSystemdUnit(service.control.unit, Settings(paths_.runDir, timeouts_), &state,
                                 &info->paused);
    if (!outcome.ok) {
      RecordErrorReason(outcome.reason);
      return -1;
    }
    info->enabled = UnitFileIsEnabled(state.unitFileState);
    info->running = UnitRuns(state);
    info->changing = state.activeState == "activating" || state.activeState == "deactivating" ||
                     state.activeState == "reloading";
    info->mainPid = info->running ? state.mainPid : 0;
    info->sinceUsec = info->running ? state.activeEnterUsec : 0;
    return 0;
  }
  if (ReadEnabledState(service.stateFile, &info->enabled) != 0) {
    SYSLIB_ERROR(kErrIo);
    return -1;
  }
  const std::vector<ProcessStat> members = Members(service);
  info->running = !members.empty();
  info->paused = info->running;
  for (const ProcessStat& member : members) {
    if (member.state != 'T' && member.state != 't') info->paused = false;
  }
  info->mainPid = MainPid(service, members);
  for (const ProcessStat& member : members) {
    if (member.id.pid == info->mainPid) info->mainStartTicks = member.id.startTime;
  }
  return 0;
}

void SetServiceCheckpoint(ServiceCheckpoint checkpoint) { gCheckpoint.store(checkpoint); }

}  // namespace zevo::syslib
