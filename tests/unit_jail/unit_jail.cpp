// zevo-unit-jail UNIT -- PROGRAM ARGS...: runs PROGRAM under the
// restrictions that systemd would apply to the service of the unit file
// UNIT, for machines without systemd running (the test machines): its
// CapabilityBoundingSet, NoNewPrivileges, RestrictNamespaces and
// SystemCallFilter, applied the way systemd applies them, then exec.
//
//   CapabilityBoundingSet  "~CAP_A CAP_B" drops those from the bounding set,
//                          "CAP_A CAP_B" keeps only those; root's exec then
//                          holds no more than the set
//   NoNewPrivileges        yes: PR_SET_NO_NEW_PRIVS
//   RestrictNamespaces     yes, no, or the namespaces allowed (mnt, user, ...):
//                          unshare, clone and setns of any other fail with
//                          EPERM, clone3 with ENOSYS (so the C library falls
//                          back to clone), as systemd's seccomp filter does
//   SystemCallFilter       an allow list of names and @groups, the groups
//                          expanded as this machine's systemd expands them
//                          (`systemd-analyze syscall-filter`); any other
//                          call kills the process, as systemd's default
//
// Exit 127 when the unit cannot be read or applied (the reason on stderr).
#include <seccomp.h>
#include <sched.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCannotApply = 127;

struct Capability {
  const char* name;
  int number;
};

constexpr Capability kCapabilities[] = {
    {"CAP_CHOWN", CAP_CHOWN}, {"CAP_DAC_OVERRIDE", CAP_DAC_OVERRIDE},
    {"CAP_DAC_READ_SEARCH", CAP_DAC_READ_SEARCH}, {"CAP_FOWNER", CAP_FOWNER},
    {"CAP_FSETID", CAP_FSETID}, {"CAP_KILL", CAP_KILL}, {"CAP_SETGID", CAP_SETGID},
    {"CAP_SETUID", CAP_SETUID}, {"CAP_SETPCAP", CAP_SETPCAP},
    {"CAP_LINUX_IMMUTABLE", CAP_LINUX_IMMUTABLE}, {"CAP_NET_BIND_SERVICE", CAP_NET_BIND_SERVICE},
    {"CAP_NET_BROADCAST", CAP_NET_BROADCAST}, {"CAP_NET_ADMIN", CAP_NET_ADMIN},
    {"CAP_NET_RAW", CAP_NET_RAW}, {"CAP_IPC_LOCK", CAP_IPC_LOCK}, {"CAP_IPC_OWNER", CAP_IPC_OWNER},
    {"CAP_SYS_MODULE", CAP_SYS_MODULE}, {"CAP_SYS_RAWIO", CAP_SYS_RAWIO},
    {"CAP_SYS_CHROOT", CAP_SYS_CHROOT}, {"CAP_SYS_PTRACE", CAP_SYS_PTRACE},
    {"CAP_SYS_PACCT", CAP_SYS_PACCT}, {"CAP_SYS_ADMIN", CAP_SYS_ADMIN},
    {"CAP_SYS_BOOT", CAP_SYS_BOOT}, {"CAP_SYS_NICE", CAP_SYS_NICE},
    {"CAP_SYS_RESOURCE", CAP_SYS_RESOURCE}, {"CAP_SYS_TIME", CAP_SYS_TIME},
    {"CAP_SYS_TTY_CONFIG", CAP_SYS_TTY_CONFIG}, {"CAP_MKNOD", CAP_MKNOD},
    {"CAP_LEASE", CAP_LEASE}, {"CAP_AUDIT_WRITE", CAP_AUDIT_WRITE},
    {"CAP_AUDIT_CONTROL", CAP_AUDIT_CONTROL}, {"CAP_SETFCAP", CAP_SETFCAP},
    {"CAP_MAC_OVERRIDE", CAP_MAC_OVERRIDE}, {"CAP_MAC_ADMIN", CAP_MAC_ADMIN},
    {"CAP_SYSLOG", CAP_SYSLOG}, {"CAP_WAKE_ALARM", CAP_WAKE_ALARM},
    {"CAP_BLOCK_SUSPEND", CAP_BLOCK_SUSPEND}, {"CAP_AUDIT_READ", CAP_AUDIT_READ},
    {"CAP_PERFMON", CAP_PERFMON}, {"CAP_BPF", CAP_BPF},
    {"CAP_CHECKPOINT_RESTORE", CAP_CHECKPOINT_RESTORE}, {nullptr, 0},
};

struct Namespace {
  const char* name;
  unsigned long flag;
};

constexpr Namespace kNamespaces[] = {
    {"cgroup", CLONE_NEWCGROUP}, {"ipc", CLONE_NEWIPC}, {"net", CLONE_NEWNET},
    {"mnt", CLONE_NEWNS},        {"pid", CLONE_NEWPID}, {"user", CLONE_NEWUSER},
    {"uts", CLONE_NEWUTS},       {nullptr, 0},
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "zevo-unit-jail: " << message << '\n';
  std::exit(kCannotApply);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The settings of the unit's [Service] section that this applies; a key
// given twice adds to its list, as systemd's lists do.
struct Restrictions {
  std::string capabilities;
  bool noNewPrivileges = false;
  std::string namespaces = "no";
  std::vector<std::string> syscalls;
};

Restrictions ReadUnit(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  Restrictions restrictions;
  std::string section;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
    if (line[start] == '[') {
      section = line.substr(start);
      continue;
    }
    const size_t equals = line.find('=');
    if (section != "[Service]" || equals == std::string::npos) continue;
    const std::string key = line.substr(start, equals - start);
    const std::string value = line.substr(equals + 1);
    if (key == "CapabilityBoundingSet") restrictions.capabilities += " " + value;
    if (key == "NoNewPrivileges") restrictions.noNewPrivileges = value == "yes" || value == "true";
    if (key == "RestrictNamespaces") restrictions.namespaces = value;
    if (key == "SystemCallFilter") {
      for (const std::string& word : Words(value)) restrictions.syscalls.push_back(word);
    }
  }
  return restrictions;
}

int CapabilityNumber(const std::string& name) {
  for (const Capability* cap = kCapabilities; cap->name != nullptr; ++cap) {
    if (name == cap->name) return cap->number;
  }
  Fail("unknown capability " + name);
}

void LimitCapabilities(const std::string& setting) {
  std::vector<std::string> names = Words(setting);
  if (names.empty()) return;
  const bool dropListed = names[0].rfind('~', 0) == 0;
  if (dropListed) names[0].erase(0, 1);
  std::set<int> listed;
  for (const std::string& name : names) listed.insert(CapabilityNumber(name));
  for (const Capability* cap = kCapabilities; cap->name != nullptr; ++cap) {
    if ((listed.count(cap->number) != 0) != dropListed) continue;
    if (prctl(PR_CAPBSET_DROP, cap->number, 0, 0, 0) != 0) {
      Fail(std::string("cannot drop ") + cap->name + ": " + std::strerror(errno));
    }
  }
}

// The system calls of `name`: itself, or a group's members, groups expanded.
void ExpandSyscalls(const std::string& name, std::set<std::string>* calls,
                    std::set<std::string>* groups) {
  if (name[0] != '@') {
    calls->insert(name);
    return;
  }
  if (!groups->insert(name).second) return;
  const std::string command = "systemd-analyze syscall-filter --no-pager " + name + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) Fail("cannot run systemd-analyze");
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  if (pclose(pipe) != 0) Fail("systemd-analyze does not know the group " + name);
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);  // the group's own name
  while (std::getline(lines, line)) {
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    ExpandSyscalls(words[0], calls, groups);
  }
}

void Check(int status, const std::string& what) {
  if (status != 0) Fail(what + ": " + std::strerror(-status));
}

// Every system call the filter allows, groups expanded; empty for no filter.
std::set<std::string> AllowedSyscalls(const std::vector<std::string>& names) {
  std::set<std::string> calls;
  std::set<std::string> groups;
  for (const std::string& name : names) ExpandSyscalls(name, &calls, &groups);
  return calls;
}

void AllowOnly(const std::set<std::string>& calls) {
  if (calls.empty()) return;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) Fail("seccomp_init failed");
  for (const std::string& call : calls) {
    const int number = seccomp_syscall_resolve_name(call.c_str());
    if (number == __NR_SCMP_ERROR) continue;  // not a call of this architecture
    Check(seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0), "cannot allow " + call);
  }
  Check(seccomp_load(filter), "cannot load the system call filter");
  seccomp_release(filter);
}

void RestrictNamespaces(const std::string& setting) {
  if (setting == "no" || setting == "false") return;
  unsigned long allowed = 0;
  if (setting != "yes" && setting != "true") {
    for (const std::string& name : Words(setting)) {
      const Namespace* found = kNamespaces;
      while (found->name != nullptr && name != found->name) ++found;
      if (found->name == nullptr) Fail("unknown namespace " + name);
      allowed |= found->flag;
    }
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) Fail("seccomp_init failed");
  // clone3 passes its flags in memory, out of a filter's reach: refused as
  // unknown, so that the C library falls back to clone.
  Check(seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0), "clone3");
  // setns without a type could enter any namespace.
  Check(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setns), 1,
                         SCMP_A1(SCMP_CMP_EQ, 0)),
        "setns");
  for (const Namespace* ns = kNamespaces; ns->name != nullptr; ++ns) {
    if ((allowed & ns->flag) != 0) continue;
    const std::string what = std::string("namespace ") + ns->name;
    Check(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(unshare), 1,
                           SCMP_A0(SCMP_CMP_MASKED_EQ, ns->flag, ns->flag)),
          what);
    Check(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                           SCMP_A0(SCMP_CMP_MASKED_EQ, ns->flag, ns->flag)),
          what);
    Check(seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setns), 1,
                           SCMP_A1(SCMP_CMP_MASKED_EQ, ns->flag, ns->flag)),
          what);
  }
  Check(seccomp_load(filter), "cannot load the namespace filter");
  seccomp_release(filter);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::cerr << "usage: zevo-unit-jail UNIT -- PROGRAM ARGS...\n";
    return kCannotApply;
  }
  const Restrictions restrictions = ReadUnit(argv[1]);
  // Expanded before anything is restricted: it runs systemd-analyze.
  const std::set<std::string> syscalls = AllowedSyscalls(restrictions.syscalls);
  LimitCapabilities(restrictions.capabilities);
  if (restrictions.noNewPrivileges && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    Fail(std::string("cannot set no_new_privs: ") + std::strerror(errno));
  }
  RestrictNamespaces(restrictions.namespaces);
  AllowOnly(syscalls);
  execvp(argv[3], argv + 3);
  Fail(std::string("cannot run ") + argv[3] + ": " + std::strerror(errno));
}
