/*
 * Tells namespaces apart by the device and inode of their /proc/PID/ns files and looks through
 * /proc for the processes in them. FindProcessIn and AnyoneUses both walk with AnyProcess, and
 * their visitor ends the walk by returning true. A process may end during the walk, so one whose
 * namespace cannot be read is passed over.
 */
#include "sandbox/namespace_users.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zevo::sandbox {
namespace {

std::string NamespacePath(pid_t pid, const char* kind) {
  return (pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid)) + "/ns/" + kind;
}

NamespaceId IdOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// Calls `visit(pid)` for every process in /proc until it returns true.
template <typename Visit>
bool AnyProcess(Visit visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are numbers to their end are processes: "self" gives 0 and is skipped.
    if (pid > 0 && *end == '\0') found = visit(static_cast<pid_t>(pid));
  }
  (void)closedir(proc);
  return found;
}

// True when a line of /proc/PID/mountinfo has `device` as its third field.
bool SeesMount(pid_t pid, dev_t device) {
  std::ifstream mountInfo("/proc/" + std::to_string(pid) + "/mountinfo");
  // The blanks on both sides make the match a whole field, so device 0:5 does not match 0:52.
  const std::string wanted = " " + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device)) + " ";
  std::string line;
  while (std::getline(mountInfo, line)) {
    // "ID PARENT MAJOR:MINOR ROOT ...": the device after the second blank.
    const size_t second = line.find(' ', line.find(' ') + 1);
    if (second != std::string::npos && line.compare(second, wanted.size(), wanted) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool NamespaceOf(pid_t pid, const char* kind, NamespaceId* id) {
  struct stat status {};
  if (stat(NamespacePath(pid, kind).c_str(), &status) != 0) return false;
  *id = IdOf(status);
  return true;
}

base::UniqueFd OpenNamespace(pid_t pid, const char* kind, const NamespaceId* expected) {
  base::UniqueFd file(open(NamespacePath(pid, kind).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  // The check is made on the open descriptor, which stays on its namespace even if the pid is
  // reused afterwards.
  if (file.Valid() && expected != nullptr &&
      (fstat(file.Get(), &status) != 0 || IdOf(status) != *expected)) {
    file.Reset();
  }
  return file;
}

pid_t FindProcessIn(const NamespaceId& ns) {
  // 0 can stand for none because AnyProcess visits only pids above 0.
  pid_t survivor = 0;
  (void)AnyProcess([&](pid_t pid) {
    NamespaceId id;
    if (NamespaceOf(pid, "mnt", &id) && id == ns) survivor = pid;
    return survivor != 0;
  });
  return survivor;
}

bool AnyoneUses(const NamespaceId& ns, dev_t device, pid_t except) {
  // Other namespaces are few: each one's mounts are read once.
  std::vector<std::pair<NamespaceId, bool>> seen;
  return AnyProcess([&](pid_t pid) {
    NamespaceId id;
    if (pid == except || !NamespaceOf(pid, "mnt", &id)) return false;
    // Being in the namespace is enough, whatever is mounted there; only processes elsewhere have
    // their mounts read.
    if (id == ns) return true;
    for (const auto& known : seen) {
      if (known.first == id) return known.second;
    }
    const bool sees = SeesMount(pid, device);
    // Kept for this walk only: later processes of the same namespace take this answer, and the
    // next call reads the mounts afresh.
    seen.emplace_back(id, sees);
    return sees;
  });
}

}  // namespace zevo::sandbox
