#include "fuzz/fuzz_tree.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "sandbox/sandbox.h"
#include "tests/support/sample_tree.h"

namespace zevo::fuzz {
namespace {

namespace fs = std::filesystem;

// The state file of service "samba", relative to the tree.
constexpr char kSambaState[] = "var/lib/zevo/service-state/samba";

// A memory filesystem when there is one: every set syncs the files it
// writes, which costs nothing there.
std::string TreeParent() {
  std::error_code ec;
  return access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
}

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "fuzz tree: %s\n", message.c_str());
  std::exit(1);
}

// Services: the copy keeps no control file, so every start, stop, restart
// and reload fails at once ("no control file") and no process is ever
// started. Their state files stay, so enable_samba still reads as the tree
// says, and the module's paths through the service step, failing and not,
// are all reached.
void RemoveServiceControlFiles(const std::string& root) {
  std::error_code ec;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(root + "/usr/zevo/etc/zevoservice.d", ec)) {
    if (entry.path().extension() == ".cfg") fs::remove(entry.path(), ec);
  }
}

// The password-file lock exists from the start, as on a real system. Made
// by the first guest-account change instead, it would be copied up from the
// machine's /etc and, once removed again, leave a whiteout in its place.
void AddPasswordLock(const std::string& root) {
  const std::string path = root + "/etc/.pwd.lock";
  FILE* lock = std::fopen(path.c_str(), "w");
  if (lock == nullptr || std::fclose(lock) != 0 || chmod(path.c_str(), 0600) != 0) {
    Die("cannot create " + path);
  }
}

// The module's lock files exist from the start too, as on an appliance
// that has served a set: a get or a refused set takes the locks without
// creating them, and so changes nothing.
void AddModuleLocks(const std::string& root) {
  const char* const kLocks[] = {"/etc/samba/smbinfo.conf.lock",
                                "/etc/samba/smbinfo.conf.settings.lock",
                                "/etc/samba/smbinfo.conf.settings.gate", nullptr};
  for (const char* const* lock = kLocks; *lock != nullptr; ++lock) {
    const std::string path = root + *lock;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr || std::fclose(file) != 0 || chmod(path.c_str(), 0600) != 0) {
      Die("cannot create " + path);
    }
  }
}

}  // namespace

FuzzTree::FuzzTree() {
  std::string error;
  root_ = test::CopySampleTree(&error, TreeParent());
  if (root_.empty()) Die(error);
  RemoveServiceControlFiles(root_);
  AddPasswordLock(root_);
  AddModuleLocks(root_);
  if (!sandbox::MountInProcess(root_, &error)) Die("cannot mount " + root_ + ": " + error);
  root_ = sandbox::MountedRoot();
  pristine_ = Read();
  sambaDisabled_ = pristine_;
  sambaDisabled_[kSambaState].content = "disabled\n";
}

void FuzzTree::Discard() {
  if (root_.empty()) return;
  (void)sandbox::Unmount();
  std::string error;
  if (!test::RemoveTree(root_, &error)) std::fprintf(stderr, "fuzz tree: %s\n", error.c_str());
  root_.clear();
}

const reliability::TreeSnapshot& FuzzTree::Start(bool sambaEnabled) const {
  if (sambaEnabled) return pristine_;
  const std::string path = "/" + std::string(kSambaState);
  FILE* state = std::fopen(path.c_str(), "w");
  if (state == nullptr || std::fputs("disabled\n", state) < 0 || std::fclose(state) != 0) {
    Die("cannot write " + path);
  }
  return sambaDisabled_;
}

void FuzzTree::Restore(const reliability::TreeSnapshot& now) const {
  std::string error;
  if (!reliability::RestoreTree(pristine_, root_, now, &error)) {
    Die("cannot restore the tree: " + error);
  }
}

}  // namespace zevo::fuzz
