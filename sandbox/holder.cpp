#include "sandbox/holder.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "base/errno_text.h"
#include "base/unique_fd.h"
#include "sandbox/namespace_users.h"
#include "sandbox/sandbox_namespace.h"
#include "sandbox/tree_mounts.h"
#include "sandbox/tree_record.h"
#include "sandbox/tree_view.h"

namespace zevo::sandbox {
namespace {

// How often the holder looks whether anyone still uses the namespace.
constexpr time_t kCheckIntervalSeconds = 1;

// What the holder tells its caller once its record is written; anything
// else is the reason it could not start.
constexpr char kReady[] = "ready";

void Report(int reportFd, const std::string& message) {
  (void)!write(reportFd, message.data(), message.size());
}

// The holder keeps only what it needs: no terminal, no pipe of its caller's
// callers (a test waiting for a call's output must not wait for the holder),
// no signal settings of the caller.
void Detach(std::vector<int> keep) {
  (void)prctl(PR_SET_NAME, "zevo-sandbox", 0, 0, 0);
  (void)chdir("/");
  const int null = open("/dev/null", O_RDWR);
  for (int standard = 0; standard <= 2; ++standard) (void)dup2(null, standard);
  // Closes every descriptor from 3 up but those in `keep`.
  std::sort(keep.begin(), keep.end());
  unsigned int next = 3;
  for (const int fd : keep) {
    if (fd < 0 || static_cast<unsigned int>(fd) < next) continue;
    const auto kept = static_cast<unsigned int>(fd);
    if (kept > next) (void)close_range(next, kept - 1, 0);
    next = kept + 1;
  }
  (void)close_range(next, ~0U, 0);
  sigset_t all;
  sigemptyset(&all);
  (void)sigprocmask(SIG_SETMASK, &all, nullptr);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) (void)std::signal(signal, SIG_DFL);
  // A caller killed before the holder's report must not take the holder along.
  (void)std::signal(SIGPIPE, SIG_IGN);
}

// Until nothing but the holder uses the namespace. The check runs under the
// tree's lock: a caller about to join holds it, so the holder cannot end
// between the caller finding it and the caller joining.
[[noreturn]] void Hold(int sandboxFolder, const NamespaceId& own, dev_t treeDevice) {
  for (;;) {
    const timespec pause{kCheckIntervalSeconds, 0};
    (void)nanosleep(&pause, nullptr);
    std::string ignored;
    // Without the lock (the tree removed under it), nobody can join either.
    const base::UniqueFd lock = LockTree(sandboxFolder, &ignored);
    if (!AnyoneUses(own, treeDevice, getpid())) {
      RemoveHolderRecord(sandboxFolder, getpid());
      _exit(0);
    }
  }
}

[[noreturn]] void RunHolder(TreeRoot* root, int sandboxFolder, int lockFd,
                            const OrphanedNamespace* orphan, int reportFd) {
  std::string error;
  std::vector<std::string> mounted;  // stays: the namespace ends with its last process
  bool ok = orphan != nullptr ? JoinNamespaces(orphan->user, orphan->mount, &error)
                              : EnterPrivateNamespace(&error) && ReopenTreeRoot(root, &error) &&
                                    MountTree(*root, &mounted, &error);
  if (ok && !ShowsTree(0, *root)) {
    error = "the namespace taken over does not show the tree " + root->path;
    ok = false;
  }
  HolderRecord record;
  record.pid = getpid();
  struct stat etc {};
  if (ok && (!NamespaceOf(0, "mnt", &record.mountNamespace) || stat("/etc", &etc) != 0)) {
    error = base::SystemError("cannot read the sandbox's namespace");
    ok = false;
  }
  ok = ok && WriteHolderRecord(sandboxFolder, record, &error);
  Report(reportFd, ok ? kReady : error);
  (void)close(reportFd);
  // The caller's lock was ours too until the record was written: a caller
  // killed meanwhile let no second holder start beside this one.
  (void)close(lockFd);
  if (!ok) _exit(1);
  Hold(sandboxFolder, record.mountNamespace, etc.st_dev);
}

}  // namespace

bool StartHolder(TreeRoot* root, int sandboxFolder, int lockFd,
                 const OrphanedNamespace* orphan, std::string* error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = base::SystemError("cannot start the sandbox's holder");
    return false;
  }
  const base::UniqueFd readEnd(ends[0]);
  base::UniqueFd writeEnd(ends[1]);
  // Forked twice: the holder belongs to no caller, which need not wait for it.
  const pid_t first = fork();
  if (first < 0) {
    *error = base::SystemError("cannot start the sandbox's holder");
    return false;
  }
  // Neither child returns here: each runs on or exits.
  if (first == 0) {
    (void)setsid();
    const pid_t holder = fork();
    if (holder == 0) {
      Detach({root->folder.Get(), sandboxFolder, lockFd, writeEnd.Get(),
              orphan ? orphan->user : -1, orphan ? orphan->mount : -1});
      RunHolder(root, sandboxFolder, lockFd, orphan, writeEnd.Get());
    }
    if (holder < 0) Report(writeEnd.Get(), base::SystemError("cannot fork"));
    _exit(holder < 0 ? 1 : 0);
  }
  // The holder's copy alone is left: the read ends when it reports or dies.
  writeEnd.Reset();
  std::string message;
  char chunk[512];
  ssize_t got;
  while ((got = read(readEnd.Get(), chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    message.append(chunk, static_cast<size_t>(got));
  }
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  if (message == kReady) return true;
  *error = message.empty() ? "the sandbox's holder ended before it was ready" : message;
  return false;
}

}  // namespace zevo::sandbox
