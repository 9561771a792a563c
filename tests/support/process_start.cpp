#include "tests/support/process_start.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace zevo::test {
namespace {

// Everything the child needs between clone and exec, made beforehand.
struct ChildStart {
  char* const* argv;
  char* const* envp;
  int in;
  int out;
  int err;
  int mountNamespace;
  bool searchPath;
  const sigset_t* mask;  // the parent's signal mask, put back before exec
};

// In the child, which shares this process's memory until it execs: plain
// system calls only, and no sanitizer instrumentation (the child runs on a
// stack the sanitizers do not know). Every signal is blocked on entry.
__attribute__((no_sanitize("address", "undefined"))) int ExecChild(void* data) {
  const ChildStart& start = *static_cast<const ChildStart*>(data);
  // The parent's handlers must not run here, and a program starts with
  // SIGPIPE at its default whatever this process does with it.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL && (current.sa_handler != SIG_IGN || signal == SIGPIPE)) {
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      (void)sigaction(signal, &byDefault, nullptr);
    }
  }
  if (dup2(start.in, STDIN_FILENO) < 0 || dup2(start.out, STDOUT_FILENO) < 0 ||
      dup2(start.err, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (start.mountNamespace >= 0 && setns(start.mountNamespace, CLONE_NEWNS) != 0) _exit(126);
  (void)sigprocmask(SIG_SETMASK, start.mask, nullptr);
  if (start.searchPath) {
    execvpe(start.argv[0], start.argv, start.envp);
  } else {
    execve(start.argv[0], start.argv, start.envp);
  }
  _exit(errno == ENOENT ? 127 : 126);
}

// This process's environment with `added` ("NAME=value") put in, each
// replacing an entry of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const std::string& entry : added) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (std::string& existing : entries) {
      if (existing.compare(0, name.size(), name) == 0) {
        existing = entry;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(entry);
  }
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t StartChild(const Command& command, int in, int out, int err, int* pidfd) {
  if (command.argv.empty()) return -1;
  std::vector<std::string> argv = command.argv;
  std::vector<std::string> environment = Environment(command.environment);
  const std::vector<char*> argvPointers = Pointers(argv);
  const std::vector<char*> envPointers = Pointers(environment);

  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ChildStart start{argvPointers.data(), envPointers.data(), in, out, err,
                   command.mountNamespace, command.searchPath, &previous};
  // Started as posix_spawn starts a program (memory shared, this thread
  // waiting until the child has exec'd), so that starting one costs the same
  // however large this process has grown: fork would copy its page tables.
  constexpr size_t kChildStack = 64 * 1024;
  std::vector<char> stack(kChildStack);
  int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
  if (pidfd != nullptr) flags |= CLONE_PIDFD;
  (void)pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = clone(ExecChild, stack.data() + stack.size(), flags, &start, pidfd);
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return pid;
}

}  // namespace zevo::test
