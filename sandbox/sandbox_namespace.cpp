#include "sandbox/sandbox_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "base/errno_text.h"
#include "sandbox/namespace_users.h"

namespace zevo::sandbox {
namespace {

NamespaceKind gKind = NamespaceKind::kNone;

bool WriteProcFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return static_cast<bool>(file);
}

// In a fresh user namespace nothing is mapped yet: map our own uid and gid
// to root so that the mounts are allowed and files keep their owner.
bool MapToRoot(uid_t uid, gid_t gid, std::string* error) {
  // setgroups must be denied before an unprivileged process may write gid_map.
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    *error = "cannot map the user to root in the new user namespace";
    return false;
  }
  return true;
}

// The initial user namespace maps every id to itself.
bool InInitialUserNamespace() {
  std::ifstream map("/proc/self/uid_map");
  unsigned long inside = 1;
  unsigned long outside = 1;
  unsigned long count = 0;
  map >> inside >> outside >> count;
  return inside == 0 && outside == 0 && count == 4294967295UL;
}

}  // namespace

NamespaceKind CurrentNamespaceKind() { return gKind; }

bool JoinNamespaces(int userFd, int mountFd, std::string* error) {
  NamespaceId own;
  struct stat target {};
  if (!NamespaceOf(0, "user", &own) || fstat(userFd, &target) != 0) {
    *error = base::SystemError("cannot read the user namespaces");
    return false;
  }
  if (own != NamespaceId{target.st_dev, target.st_ino}) {
    // Then act as the namespace's root, the user who made it: root of the
    // machine is not mapped there and could write nothing in the tree.
    if (setns(userFd, CLONE_NEWUSER) != 0 || setresgid(0, 0, 0) != 0 ||
        setresuid(0, 0, 0) != 0) {
      *error = base::SystemError("cannot enter the sandbox's user namespace");
      return false;
    }
  }
  if (setns(mountFd, CLONE_NEWNS) != 0) {
    *error = base::SystemError("cannot enter the sandbox's mount namespace");
    if (errno == EINVAL) *error += " (a process must enter it before it starts threads)";
    return false;
  }
  gKind = InInitialUserNamespace() ? NamespaceKind::kPrivileged : NamespaceKind::kUser;
  return true;
}

bool EnterPrivateNamespace(std::string* error) {
  if (gKind != NamespaceKind::kNone) return true;

  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  int mountErrno = 0;
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) == 0) {
      gKind = NamespaceKind::kPrivileged;
    } else {
      mountErrno = errno;
    }
  }
  if (gKind == NamespaceKind::kNone) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      const int userErrno = errno;
      *error = "the sandbox needs root or unprivileged user namespaces: ";
      if (mountErrno != 0) {
        *error += std::string("a mount namespace was refused (") + base::ErrnoText(mountErrno) +
                  "), ";
      }
      *error += std::string("a user namespace was refused (") + base::ErrnoText(userErrno) + ")";
      return false;
    }
    if (!MapToRoot(uid, gid, error)) return false;
    gKind = NamespaceKind::kUser;
  }

  // Keep our mounts to ourselves, and the machine's later mounts out.
  // (The kernel ignores source and type here; they are given for tools
  // such as valgrind that check every pointer.)
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
    *error = base::SystemError("cannot make the mounts of the new namespace private");
    return false;
  }
  return true;
}

}  // namespace zevo::sandbox
