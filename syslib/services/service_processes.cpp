// Finding the processes of a service in /proc.
#include "syslib/services/service_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "syslib/services/service_files.h"

namespace zevo::syslib {
namespace {

constexpr std::size_t kMaxStatSize = 4096;
constexpr std::size_t kMaxEnvironmentSize = 8 * 1024 * 1024;
constexpr std::size_t kMaxChildrenSize = 1024 * 1024;

// Counts full walks of /proc. FindServiceMembersFrom reads single processes and does not add to
// it.
std::atomic<unsigned long> gProcessScans{0};

std::string ProcPath(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// The NUL put in front lets the first entry match like the others. With entry A=1, neither BA=1
// nor A=10 matches. An environment that can't be read counts as not holding the entry.
bool EnvironmentHolds(pid_t pid, const std::string& entry) {
  std::string environment;
  if (ReadSmallFile(ProcPath(pid, "environ"), kMaxEnvironmentSize, &environment) != 0) {
    return false;
  }
  // Entries are NUL-terminated; compare whole entries only.
  const std::string wrapped = std::string(1, '\0') + environment;
  return wrapped.find(std::string(1, '\0') + entry + std::string(1, '\0')) != std::string::npos;
}

// strtoull reports overflow only through errno, hence the reset. It also skips leading blanks and
// accepts a sign, so callers that need bare digits check the first character themselves.
bool ParseNumber(const char* text, unsigned long long* value, const char** end) {
  char* stop = nullptr;
  errno = 0;
  *value = std::strtoull(text, &stop, 10);
  if (stop == text || errno != 0) return false;
  *end = stop;
  return true;
}

// The pids in a list of decimal numbers separated by blanks.
void AddPids(const std::string& text, std::vector<pid_t>* pids) {
  const char* field = text.c_str();
  for (;;) {
    while (*field == ' ' || *field == '\n') ++field;
    if (*field == '\0') return;
    unsigned long long value = 0;
    const char* end = nullptr;
    // Text that is no number ends the list; the pids before it are kept.
    if (!ParseNumber(field, &value, &end) || value > INT_MAX) return;
    pids->push_back(static_cast<pid_t>(value));
    field = end;
  }
}

// The children of every thread of `pid` (none when it is gone). False when
// the kernel keeps no children lists.
bool ChildrenOf(pid_t pid, std::vector<pid_t>* children) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return true;  // ended meanwhile
  bool listed = true;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string text;
    const int read = ReadSmallFile(tasks + "/" + entry->d_name + "/children", kMaxChildrenSize, &text);
    // A missing list has two causes: the thread ended after readdir named it, which is harmless,
    // or the kernel offers no such file. Only a thread folder that still exists proves the second.
    if (read == ENOENT && access((tasks + "/" + entry->d_name).c_str(), F_OK) == 0) {
      listed = false;  // the thread is there, its list is not
      break;
    }
    if (read == 0) AddPids(text, children);
  }
  closedir(folder);
  return listed;
}

std::vector<ProcessStat> ListProcesses() {
  ++gProcessScans;
  std::vector<ProcessStat> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    ProcessStat stat;
    // A process may end between readdir and this read; it is then left out like a zombie.
    if (ReadProcessStat(static_cast<pid_t>(pid), &stat) && IsLiveState(stat.state)) {
      processes.push_back(stat);
    }
  }
  closedir(proc);
  return processes;
}

}  // namespace

bool ReadProcessStat(pid_t pid, ProcessStat* stat) {
  std::string text;
  if (pid <= 0 || ReadSmallFile(ProcPath(pid, "stat"), kMaxStatSize, &text) != 0) return false;
  // "PID (COMMAND) STATE PPID ..."; the command may hold blanks and
  // parentheses, so fields are counted from the last ')'.
  const std::size_t paren = text.rfind(')');
  // Makes sure that the blank, the state and one more character follow the parenthesis, so the
  // steps below stay inside the text.
  if (paren == std::string::npos || paren + 4 > text.size()) return false;
  const char* field = text.c_str() + paren + 2;
  stat->id.pid = pid;
  stat->state = *field;
  unsigned long long value = 0;
  const char* end = nullptr;
  field += 1;
  // Field 3 is the state; field 4 the parent; field 22 the start time.
  for (int number = 4; number <= 22; ++number) {
    // For "7 (a) b) S 1 ..." the first number read here is 1, the parent. A field may be negative,
    // such as the terminal's group, -1 without a terminal; strtoull wraps it without an error and
    // the walk goes on.
    if (!ParseNumber(field, &value, &end)) return false;
    if (number == 4) stat->parent = static_cast<pid_t>(value);
    field = end;
  }
  stat->id.startTime = value;
  return true;
}

// A zombie keeps its /proc entry until its parent reaps it, but it runs nothing and no signal can
// end it, so it does not count as live.
bool IsLiveState(char state) { return state != 'Z' && state != 'X' && state != 'x'; }

// Works on one listing of /proc: the main process and those with the tag are the roots, and all
// their descendants join them. A child that dropped the tag from its environment is thus still
// found while its parent lives; once orphaned, it is found only by its tag.
std::vector<ProcessStat> FindServiceMembers(const std::string& tagEntry, const ProcessId& main) {
  const pid_t self = getpid();
  const std::vector<ProcessStat> processes = ListProcesses();
  std::set<pid_t> members;
  std::multimap<pid_t, pid_t> children;  // parent -> child
  for (const ProcessStat& process : processes) {
    const pid_t pid = process.id.pid;
    // Pid 1 adopts orphans, so as a member it would draw unrelated processes in. Leaving out the
    // caller keeps it from being signalled as part of the service.
    if (pid == self || pid == 1) continue;
    children.emplace(process.parent, pid);
    // Pids are reused; the start time tells the recorded process from a later one with the same
    // number.
    const bool isMain = pid == main.pid && process.id.startTime == main.startTime;
    if (isMain || EnvironmentHolds(pid, tagEntry)) members.insert(pid);
  }
  std::vector<pid_t> pending(members.begin(), members.end());
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto range = children.equal_range(parent);
    for (auto child = range.first; child != range.second; ++child) {
      // Only a pid new to the set is queued, so each is expanded once and the loop ends.
      if (members.insert(child->second).second) pending.push_back(child->second);
    }
  }
  std::vector<ProcessStat> found;
  for (const ProcessStat& process : processes) {
    if (members.count(process.id.pid) != 0) found.push_back(process);
  }
  return found;
}

// Finds members without a full walk: it starts from the processes already known and follows the
// kernel's children lists. A tagged process that descends from none of them is not found. False
// means that there are no such lists, and *found is left as it was.
bool FindServiceMembersFrom(const std::string& tagEntry, const ProcessId& main,
                            const std::vector<ProcessId>& known, std::vector<ProcessStat>* found) {
  const pid_t self = getpid();
  std::vector<ProcessId> roots = known;
  roots.push_back(main);
  std::map<pid_t, ProcessStat> members;
  for (const ProcessId& root : roots) {
    ProcessStat stat;
    // The main process may also be in `known`, so a root already taken is skipped, as is one whose
    // pid now belongs to another process.
    if (root.pid <= 1 || root.pid == self || members.count(root.pid) != 0 ||
        !ReadProcessStat(root.pid, &stat) || !IsLiveState(stat.state) ||
        stat.id.startTime != root.startTime) {
      continue;
    }
    const bool isMain = root.pid == main.pid && root.startTime == main.startTime;
    if (isMain || EnvironmentHolds(root.pid, tagEntry)) members.emplace(root.pid, stat);
  }
  std::vector<pid_t> pending;
  for (const auto& member : members) pending.push_back(member.first);
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    std::vector<pid_t> children;
    if (!ChildrenOf(parent, &children)) return false;
    for (const pid_t child : children) {
      ProcessStat stat;
      // Children belong by descent, so their tag is not checked.
      if (child <= 1 || child == self || members.count(child) != 0 ||
          !ReadProcessStat(child, &stat) || !IsLiveState(stat.state)) {
        continue;
      }
      members.emplace(child, stat);
      pending.push_back(child);
    }
  }
  found->clear();
  for (const auto& member : members) found->push_back(member.second);
  return true;
}

unsigned long ProcessScanCount() { return gProcessScans.load(); }

// Takes one decimal pid above 1 with blanks or line ends after it: "812\n" gives 812, while "1",
// "-5" and "812 9" fail. A NUL is refused because parsing would stop there and miss what follows.
// *pid is set only on success.
bool ParsePid(const std::string& text, pid_t* pid) {
  if (text.empty() || text[0] < '0' || text[0] > '9' || text.find('\0') != std::string::npos) {
    return false;
  }
  unsigned long long value = 0;
  const char* end = nullptr;
  if (!ParseNumber(text.c_str(), &value, &end)) return false;
  if (std::strspn(end, " \t\r\n") != std::strlen(end) || value <= 1 || value > INT_MAX) {
    return false;
  }
  *pid = static_cast<pid_t>(value);
  return true;
}

std::string FormatProcessId(const ProcessId& id) {
  return std::to_string(id.pid) + " " + std::to_string(id.startTime) + "\n";
}

// Reads what FormatProcessId writes: "812 90417\n" gives pid 812 and start time 90417. *id changes
// only when both parts are good.
bool ParseProcessId(const std::string& text, ProcessId* id) {
  const std::size_t blank = text.find(' ');
  unsigned long long startTime = 0;
  const char* end = nullptr;
  pid_t pid = 0;
  if (blank == std::string::npos || !ParsePid(text.substr(0, blank), &pid)) return false;
  const std::string rest = text.substr(blank + 1);
  if (rest.empty() || rest[0] < '0' || rest[0] > '9' ||
      !ParseNumber(rest.c_str(), &startTime, &end)) {
    return false;
  }
  if (std::string(end).find_first_not_of("\n") != std::string::npos) return false;
  id->pid = pid;
  id->startTime = startTime;
  return true;
}

std::string FormatProcessIds(const std::vector<ProcessStat>& processes) {
  std::string text;
  for (const ProcessStat& process : processes) text += FormatProcessId(process.id);
  return text;
}

// Empty text is a valid, empty list.
bool ParseProcessIds(const std::string& text, std::vector<ProcessId>* ids) {
  ids->clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Each record must end in a newline, so one cut short, "812 904" from "812 90417\n", is not
    // taken for another start time.
    if (end == std::string::npos) return false;
    ProcessId id;
    if (!ParseProcessId(text.substr(start, end - start + 1), &id)) return false;
    ids->push_back(id);
    start = end + 1;
  }
  return true;
}

}  // namespace zevo::syslib
