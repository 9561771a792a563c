#include "bench/process_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace zevo::bench {
namespace {

// What the child needs between clone and exec.
struct ChildStart {
  char* const* argv;
  int outputFd;        // -1: /dev/null
  int mountNamespace;  // -1: this process's
};

// In the child, which shares this process's memory until it execs: only
// plain system calls here.
int ExecChild(void* data) {
  const ChildStart& start = *static_cast<const ChildStart*>(data);
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0 || dup2(start.outputFd >= 0 ? start.outputFd : devNull, STDOUT_FILENO) < 0 ||
      dup2(devNull, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (start.mountNamespace >= 0 && setns(start.mountNamespace, CLONE_NEWNS) != 0) _exit(125);
  execvp(start.argv[0], start.argv);
  _exit(127);
}

// Starts the child as posix_spawn does (sharing memory, this process
// waiting until the child has exec'd), so that starting it costs the same
// however large this process has grown; fork would copy its page tables.
pid_t StartChild(ChildStart* start) {
  constexpr size_t kChildStack = 64 * 1024;
  std::vector<char> stack(kChildStack);
  return clone(ExecChild, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, start);
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

ProcessRun RunProcess(const std::vector<std::string>& argv, bool keepOutput, int mountNamespace) {
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (keepOutput && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ChildStart start{args.data(), pipeFds[1], mountNamespace};
  const pid_t pid = StartChild(&start);
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);

  ProcessRun run;
  if (keepOutput) {
    close(pipeFds[1]);
    run.output = ReadAll(pipeFds[0]);
    close(pipeFds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace zevo::bench
