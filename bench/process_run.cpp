#include "process_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace zevo::bench {
namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* argv, int outputFd, int mountNamespace) {
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0 || dup2(outputFd >= 0 ? outputFd : devNull, STDOUT_FILENO) < 0 ||
      dup2(devNull, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (mountNamespace >= 0 && setns(mountNamespace, CLONE_NEWNS) != 0) _exit(125);
  execvp(argv[0], argv);
  _exit(127);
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
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(args.data(), pipeFds[1], mountNamespace);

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
