// Starting and waiting for the manager's own child processes.
#include "syslib/services/service_spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/unique_fd.h"

extern char** environ;

namespace zevo::syslib {
namespace {

constexpr char kTagPrefix[] = "ZEVO_SERVICE=";
constexpr auto kWaitPoll = std::chrono::milliseconds(10);

std::vector<std::string> ChildEnvironment(const std::string& environmentEntry) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kTagPrefix, sizeof kTagPrefix - 1) != 0) entries.emplace_back(*entry);
  }
  if (!environmentEntry.empty()) entries.push_back(environmentEntry);
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the forked child, so it uses async-signal-safe calls only: the
// parent may have other threads holding locks.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, int errorPipe) {
  (void)setsid();
  sigset_t none;
  sigemptyset(&none);
  (void)sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults;
  std::memset(&defaults, 0, sizeof defaults);
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) (void)sigaction(signal, &defaults, nullptr);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    (void)dup2(null, STDIN_FILENO);
    (void)dup2(null, STDOUT_FILENO);
    (void)dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) (void)close(null);
  }
  // Whatever else the caller had open closes at exec (the error pipe too).
  (void)syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  execve(argv[0], argv, envp);
  const int cause = errno;
  (void)!write(errorPipe, &cause, sizeof cause);
  _exit(127);
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& environmentEntry,
                   pid_t* child, std::string* error) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ChildEnvironment(environmentEntry);
  const std::vector<char*> argumentPointers = PointersTo(arguments);
  const std::vector<char*> environmentPointers = PointersTo(environment);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot create pipe: ") + std::strerror(errno);
    return false;
  }
  const base::UniqueFd readEnd(errorPipe[0]);
  base::UniqueFd writeEnd(errorPipe[1]);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot fork: ") + std::strerror(errno);
    return false;
  }
  // The child never returns here: it runs the program or exits.
  if (pid == 0) ExecChild(argumentPointers.data(), environmentPointers.data(), writeEnd.Get());
  // Only the child's copy is left, closed by its exec: the read ends then.
  writeEnd.Reset();
  int cause = 0;
  ssize_t got;
  do {
    got = read(readEnd.Get(), &cause, sizeof cause);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof cause)) {
    int status;
    (void)waitpid(pid, &status, 0);
    *error = "cannot run " + argv[0] + ": " + std::strerror(cause);
    return false;
  }
  *child = pid;
  return true;
}

ChildWait WaitForChild(pid_t child, ServiceClock::time_point deadline, int* status) {
  for (;;) {
    const pid_t done = waitpid(child, status, WNOHANG);
    if (done == child) return ChildWait::kExited;
    if (done < 0 && errno != EINTR) return ChildWait::kLost;
    if (ServiceClock::now() >= deadline) return ChildWait::kTimedOut;
    std::this_thread::sleep_for(kWaitPoll);
  }
}

void KillAndReap(pid_t child) {
  (void)kill(child, SIGKILL);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

}  // namespace zevo::syslib
