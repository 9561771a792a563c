// The service manager (see service_manager.h).
#include "syslib/services/service_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/zevo_system_library.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_backend.h"
#include "syslib/services/service_context.h"
#include "syslib/services/service_control.h"
#include "syslib/services/service_files.h"
#include "syslib/services/service_intent.h"
#include "syslib/services/service_log.h"
#include "syslib/services/service_outcome.h"
#include "syslib/services/service_recovery.h"
#include "syslib/services/service_state.h"

namespace zevo::syslib {
namespace {

constexpr char kTagVariable[] = "ZEVO_SERVICE=";
constexpr std::size_t kMaxNameLength = 64;

std::atomic<ServiceCheckpoint> gCheckpoint{nullptr};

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

struct ActionRule {
  ServiceAction action;
  const char* word;  // in the service log and the records
};

constexpr ActionRule kActionRules[] = {
    {ServiceAction::kStart, "start"},   {ServiceAction::kStop, "stop"},
    {ServiceAction::kRestart, "restart"}, {ServiceAction::kReload, "reload"},
    {ServiceAction::kPause, "pause"},   {ServiceAction::kResume, "resume"},
    {ServiceAction::kStart, nullptr},
};

const ActionRule* FindAction(ServiceAction action) {
  for (const ActionRule* rule = kActionRules; rule->word != nullptr; ++rule) {
    if (rule->action == action) return rule;
  }
  return nullptr;
}

// On a service whose control file has loaded, so whose backend is chosen.
Outcome Perform(const ActionRule& rule, const Service& service, const ServiceTimeouts& timeouts) {
  return service.backend->act(rule.action, service, timeouts);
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
  const bool endsProcesses =
      rule.action == ServiceAction::kStop || rule.action == ServiceAction::kRestart;
  const bool pauseOver = rule.action == ServiceAction::kResume || (outcome.ok && endsProcesses);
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

// A start, stop or restart sets the service's whole state: it pays any
// owed action; a reload pays an owed reload.
bool Covers(ServiceAction done, const std::string& owed) {
  return done == ServiceAction::kStart || done == ServiceAction::kStop ||
         done == ServiceAction::kRestart || (done == ServiceAction::kReload && owed == "reload");
}

bool MayBeOwed(ServiceAction action) {
  return action != ServiceAction::kPause && action != ServiceAction::kResume;
}

// Only an action the daemon or systemd failed (or its records) is owed: one
// refused as needless (a reload of a service that does not run) or
// impossible (no such service) is not tried again.
bool FailureIsOwed() {
  const int code = VLIBCErrGet();
  return code == kErrService || code == kErrIo;
}

// After an action: a failed start, stop, restart or reload is owed (the
// settings it was to apply are written already), until an action that
// covers it succeeds; the next call that changes the appliance tries it
// again (FinishOwedActions).
void KeepOwedRecord(const ActionRule& rule, const Service& service, bool ok) {
  ServiceIntent owed;
  if (!ok) {
    if (!MayBeOwed(rule.action) || !FailureIsOwed()) return;
    // A failed reload leaves an owed start, stop or restart as it is.
    if (rule.action == ServiceAction::kReload && ReadServiceIntent(service.owedFile, &owed) &&
        owed.action != "reload") {
      return;
    }
    (void)WriteServiceIntent(service.owedFile, ServiceIntent{rule.word, CurrentProcess()});
    return;
  }
  if (ReadServiceIntent(service.owedFile, &owed) && Covers(rule.action, owed.action)) {
    RemoveServiceIntent(service.owedFile);
  }
}

// A half-done action for a look: a record whose process is gone, or an
// action still owed.
std::string PendingAction(const Service& service) {
  ServiceIntent left;
  if (ReadServiceIntent(service.intentFile, &left) && !OwnerIsAlive(left.owner)) {
    return left.action;
  }
  if (ReadServiceIntent(service.pausedFile, &left) && !OwnerIsAlive(left.owner)) {
    return left.action;
  }
  if (ReadServiceIntent(service.owedFile, &left)) return left.action;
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
  service->owedFile = service->stateFile + ".owed";
  service->runDir = paths.runDir;
  return Success();
}

Outcome LoadControl(const ServicePaths& paths, Service* service) {
  std::string error;
  switch (LoadServiceControl(paths.controlDir + "/" + service->name + ".cfg", &service->control,
                             &error)) {
    case ControlLoad::kLoaded:
      service->backend = &BackendFor(service->control);
      return service->backend->checkControl(*service, paths);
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

void Checkpoint(const char* point) {
  const ServiceCheckpoint checkpoint = gCheckpoint.load();
  if (checkpoint != nullptr) checkpoint(point);
}

ServiceManager::ServiceManager(ServicePaths paths, ServiceTimeouts timeouts)
    : paths_(std::move(paths)), timeouts_(timeouts) {}

bool ServiceManager::IsEnabled(const char* name) const {
  if (!IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  // A unit's enabled state is systemd's; any other service's is its state
  // file, whatever its control file holds (an action reports a bad one).
  // A look only: the state folder is not made.
  Service service;
  service.name = name;
  service.stateFile = paths_.stateDir + "/" + name;
  service.runDir = paths_.runDir;
  std::string error;
  const ServiceBackend& backend =
      LoadServiceControl(paths_.controlDir + "/" + name + ".cfg", &service.control, &error) ==
              ControlLoad::kLoaded
          ? BackendFor(service.control)
          : kOwnProcessBackend;
  bool enabled = false;
  const Outcome outcome = backend.isEnabled(service, timeouts_, &enabled);
  if (!outcome.ok) RecordErrorReason(outcome.reason);
  return outcome.ok && enabled;
}

namespace {

// A failed action's reason goes with its last error, and to the system log,
// where the call that asked for it keeps it among its lines.
void ReportFailure(const char* action, const char* name, const std::string& reason) {
  RecordErrorReason(reason);
  // Not "syslib: cannot ...": that form names a file, and readers take it so.
  syslog(LOG_ERR, "syslib: service %s %s failed: %s", action, name, reason.c_str());
}

// The service `name` with its control file loaded, under its lock (taken
// only when free, without `wait`).
Outcome OpenLocked(const ServicePaths& paths, const char* name, Service* service,
                   ServiceLock* lock, bool wait = true) {
  Outcome outcome = Prepare(paths, name, service);
  if (outcome.ok) {
    const int locked = lock->Acquire(service->lockFile, wait);
    if (locked != 0) {
      outcome = SERVICE_FAILURE(kErrLocked, "cannot lock " + service->lockFile + ": " +
                                                DescribeOpenError(locked));
    }
  }
  if (outcome.ok) outcome = LoadControl(paths, service);
  return outcome;
}

}  // namespace

int ServiceManager::Run(ServiceAction action, const char* name) const {
  const ActionRule* rule = FindAction(action);
  if (rule == nullptr || !IsValidName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  // Before its own lock: an action never waits for another service's lock.
  (void)HealDeadPauses(name);
  Service service;
  ServiceLock lock;
  Outcome outcome = OpenLocked(paths_, name, &service, &lock);
  if (outcome.ok) {
    (void)RecoverLeftovers(service, paths_, timeouts_, action);
    outcome = Act(*rule, service, timeouts_);
    KeepOwedRecord(*rule, service, outcome.ok);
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
  if (!OpenLocked(paths_, name, &service, &lock).ok) return -1;
  return RecoverLeftovers(service, paths_, timeouts_, std::nullopt) ? 1 : 0;
}

namespace {

// The services that have a control file, by valid names only.
std::vector<std::string> ControlledNames(const std::string& controlDir) {
  constexpr char kSuffix[] = ".cfg";
  std::vector<std::string> names;
  DIR* folder = opendir(controlDir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string file = entry->d_name;
    const std::size_t suffix = sizeof kSuffix - 1;
    if (file.size() > suffix && file.compare(file.size() - suffix, suffix, kSuffix) == 0) {
      std::string name = file.substr(0, file.size() - suffix);
      if (IsValidName(name.c_str())) names.push_back(std::move(name));
    }
  }
  closedir(folder);
  return names;
}

}  // namespace

int ServiceManager::RecoverAll() const {
  int acted = 0;
  for (const std::string& name : ControlledNames(paths_.controlDir)) {
    if (Recover(name.c_str()) > 0) ++acted;
  }
  return acted;
}

namespace {

// The service `name` with its control file loaded, without its lock: for a
// look. A bad name fails with no reason (nothing names it).
Outcome OpenUnlocked(const ServicePaths& paths, const char* name, Service* service) {
  if (!IsValidName(name)) return SERVICE_FAILURE(kErrInvalid, "");
  Outcome outcome = Prepare(paths, name, service);
  if (outcome.ok) outcome = LoadControl(paths, service);
  return outcome;
}

}  // namespace

int ServiceManager::CheckCanAct(const char* name) const {
  Service service;
  Outcome outcome = OpenUnlocked(paths_, name, &service);
  if (!outcome.ok && outcome.reason.empty()) return -1;
  // A write beside the action's records: one that fails (a full disk) has
  // said so in its own line, with the path.
  if (outcome.ok && !RoomForServiceIntent(service.stateFile + ".room")) {
    outcome = Outcome{false, "no room for the action's records in " + paths_.stateDir};
  }
  if (outcome.ok) outcome = service.backend->checkCanAct(service, timeouts_);
  if (!outcome.ok) {
    RecordErrorReason(outcome.reason);
    syslog(LOG_ERR, "syslib: service %s cannot be acted on: %s", name, outcome.reason.c_str());
    return -1;
  }
  return 0;
}

int ServiceManager::FinishOwedActions() const {
  int finished = 0;
  for (const std::string& name : ControlledNames(paths_.controlDir)) {
    ServiceIntent owed;
    if (!ReadServiceIntent(paths_.stateDir + "/" + name + ".owed", &owed)) continue;
    Service service;
    ServiceLock lock;
    // A service whose lock another holds is being acted on: that action
    // pays, or keeps, the debt.
    if (!OpenLocked(paths_, name.c_str(), &service, &lock, false).ok) continue;
    if (!ReadServiceIntent(service.owedFile, &owed)) continue;
    const ActionRule* rule = kActionRules;
    while (rule->word != nullptr && owed.action != rule->word) ++rule;
    if (rule->word == nullptr || !MayBeOwed(rule->action)) {
      RemoveServiceIntent(service.owedFile);
      continue;
    }
    (void)RecoverLeftovers(service, paths_, timeouts_, rule->action);
    const Outcome outcome = Act(*rule, service, timeouts_);
    std::string note = "the " + owed.action + " an earlier call could not do (process " +
                       std::to_string(owed.owner.pid) + ")";
    if (!outcome.reason.empty()) note += ": " + outcome.reason;
    (void)AppendServiceLog(paths_.logFile, rule->word, name, outcome.ok, note);
    if (!outcome.ok) {
      ReportFailure(rule->word, name.c_str(), outcome.reason);
      // Still owed, unless it is now needless or impossible.
      if (!FailureIsOwed()) RemoveServiceIntent(service.owedFile);
      continue;
    }
    RemoveServiceIntent(service.owedFile);
    ++finished;
  }
  return finished;
}

int ServiceManager::HealDeadPauses(const char* except, bool* recordsLeft) const {
  int healed = 0;
  bool left = false;
  for (const std::string& name : ControlledNames(paths_.controlDir)) {
    const std::string pausedFile = paths_.stateDir + "/" + name + ".paused";
    ServiceIntent pause;
    if (!ReadServiceIntent(pausedFile, &pause)) continue;
    if ((except != nullptr && name == except) || OwnerIsAlive(pause.owner)) {
      left = true;
      continue;
    }
    Service service;
    ServiceLock lock;
    if (OpenLocked(paths_, name.c_str(), &service, &lock, false).ok &&
        RecoverLeftovers(service, paths_, timeouts_, std::nullopt)) {
      ++healed;
    }
    left = left || ReadServiceIntent(pausedFile, &pause);
  }
  if (recordsLeft != nullptr) *recordsLeft = left;
  return healed;
}

int ServiceManager::Inspect(const char* name, ServiceInfo* info) const {
  *info = ServiceInfo();
  Service service;
  Outcome outcome = OpenUnlocked(paths_, name, &service);
  if (!outcome.ok) {
    RecordErrorReason(outcome.reason);
    return -1;
  }
  info->pending = PendingAction(service);
  outcome = service.backend->inspect(service, timeouts_, info);
  if (!outcome.ok) {
    RecordErrorReason(outcome.reason);
    return -1;
  }
  return 0;
}

void SetServiceCheckpoint(ServiceCheckpoint checkpoint) { gCheckpoint.store(checkpoint); }

}  // namespace zevo::syslib
