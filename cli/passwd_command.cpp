// zevo-api [--root DIR] passwd USER: sets the password of an existing local
// account that the administration page's login can take, read from stdin
// and stored hashed in /etc/shadow.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "base/errno_text.h"
#include "cli/host_commands.h"
#include "cli/passwd_account_check.h"
#include "cli/password_input.h"
#include "platform/appliance_paths.h"
#include "platform/last_error.h"
#include "platform/shadow_entry.h"
#include "platform/zevo_system_library.h"
#include "sandbox/sandbox.h"

namespace zevo::cli {
namespace {

constexpr int kPasswordLockTimeoutMs = 15000;  // as lckpwdf(3)
constexpr mode_t kShadowMode = 0640;           // root:shadow rw-r-----, as Debian has it

int Refuse(const std::string& message) {
  std::cerr << "zevo-api: passwd: " << message << '\n';
  return kExitHostError;
}

// A shadow file readable by more than root and its group (as a fresh copy of
// a tree may be) is narrowed to root and 0640 before it takes a new hash;
// the rewrite keeps the mode and owner it finds.
bool NarrowShadowMode(std::string* error) {
  struct stat info {};
  if (stat(platform::paths::kShadow, &info) != 0) {
    *error = base::SystemError(std::string("cannot read ") + platform::paths::kShadow);
    return false;
  }
  const mode_t mode = info.st_mode & 07777;
  if ((mode & ~kShadowMode) != 0 && chmod(platform::paths::kShadow, mode & kShadowMode) != 0) {
    *error = base::SystemError(std::string("cannot narrow the mode of ") + platform::paths::kShadow);
    return false;
  }
  if (info.st_uid != 0 && chown(platform::paths::kShadow, 0, static_cast<gid_t>(-1)) != 0) {
    *error = base::SystemError(std::string("cannot give ") + platform::paths::kShadow + " to root");
    return false;
  }
  return true;
}

std::string StoreFailure() {
  const int code = VLIBCErrGet();
  if (code == platform::kErrLocked) return "the password files are locked by another program; try again";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
  return std::string("cannot write ") + platform::paths::kShadow + " (error " + hex + ")";
}

}  // namespace

int RunPasswd(const HostOptions& options, const std::string& user) {
  std::string error;
  if (!platform::ValidAccountName(user)) return Refuse("not an account name: " + user);
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return Refuse("--root " + options.root + ": " + error);
  }
  if (!AccountExists(user)) {
    return Refuse("no account " + user + " in " + platform::paths::kPasswd);
  }
  const std::string refusal = LoginRefusal(user);
  if (!refusal.empty()) return Refuse(refusal);

  platform::ShadowChange change;
  change.setPassword = true;
  if (!ReadNewPassword(&change.password, &error)) return Refuse(error);
  const bool stored = NarrowShadowMode(&error) &&
                      platform::UpdateShadowEntry({platform::paths::kShadow,
                                                 platform::paths::kPasswordLock,
                                                 kPasswordLockTimeoutMs},
                                                user, change);
  WipeSecret(&change.password);
  if (!stored) return Refuse(error.empty() ? StoreFailure() : error);
  // A running server sees the new entry and ends the user's sessions.
  std::cout << "password of " << user << " changed\n";
  return kExitSuccess;
}

}  // namespace zevo::cli
