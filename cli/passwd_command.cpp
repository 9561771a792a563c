// zevo-api [--root DIR] passwd USER: sets the password of an existing local
// account, read from stdin and stored hashed in /etc/shadow.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "standins/syslib/common/appliance_paths.h"
#include "standins/syslib/common/last_error.h"
#include "cli/host_commands.h"
#include "cli/password_input.h"
#include "sandbox/sandbox.h"
#include "standins/syslib/accounts/shadow_file.h"
#include "platform/zevo_system_library.h"

namespace zevo::host {
namespace {

constexpr int kPasswordLockTimeoutMs = 15000;  // as lckpwdf(3)
constexpr mode_t kShadowMode = 0640;           // root:shadow rw-r-----, as Debian has it

int Refuse(const std::string& message) {
  std::cerr << "zevo-api: passwd: " << message << '\n';
  return kExitHostError;
}

bool AccountExists(const std::string& user) {
  ZEVOUSER* record = nullptr;
  const bool found = ZEVOUserGet(user.c_str(), &record) >= 0;
  ZEVOUserFree(record);
  return found;
}

// A shadow file readable by more than root and its group (as a fresh copy of
// a tree may be) is narrowed to root and 0640 before it takes a new hash;
// the rewrite keeps the mode and owner it finds.
bool NarrowShadowMode(std::string* error) {
  struct stat info {};
  if (stat(syslib::paths::kShadow, &info) != 0) {
    *error = std::string("cannot read ") + syslib::paths::kShadow + ": " + std::strerror(errno);
    return false;
  }
  const mode_t mode = info.st_mode & 07777;
  if ((mode & ~kShadowMode) != 0 && chmod(syslib::paths::kShadow, mode & kShadowMode) != 0) {
    *error = std::string("cannot narrow the mode of ") + syslib::paths::kShadow + ": " +
             std::strerror(errno);
    return false;
  }
  if (info.st_uid != 0 && chown(syslib::paths::kShadow, 0, static_cast<gid_t>(-1)) != 0) {
    *error = std::string("cannot give ") + syslib::paths::kShadow + " to root: " +
             std::strerror(errno);
    return false;
  }
  return true;
}

std::string StoreFailure() {
  const int code = VLIBCErrGet();
  if (code == syslib::kErrLocked) return "the password files are locked by another program; try again";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
  return std::string("cannot write ") + syslib::paths::kShadow + " (error " + hex + ")";
}

}  // namespace

int RunPasswd(const HostOptions& options, const std::string& user) {
  std::string error;
  if (!syslib::ValidAccountName(user)) return Refuse("not an account name: " + user);
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return Refuse("--root " + options.root + ": " + error);
  }
  if (!AccountExists(user)) {
    return Refuse("no account " + user + " in " + syslib::paths::kPasswd);
  }

  syslib::ShadowChange change;
  change.setPassword = true;
  if (!ReadNewPassword(&change.password, &error)) return Refuse(error);
  const bool stored = NarrowShadowMode(&error) &&
                      syslib::UpdateShadowEntry({syslib::paths::kShadow,
                                                 syslib::paths::kPasswordLock,
                                                 kPasswordLockTimeoutMs},
                                                user, change);
  WipeSecret(&change.password);
  if (!stored) return Refuse(error.empty() ? StoreFailure() : error);
  // A running server sees the new entry and ends the user's sessions.
  std::cout << "password of " << user << " changed\n";
  return kExitSuccess;
}

}  // namespace zevo::host
