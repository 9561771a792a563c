/*
 * Runs a program with its three standard streams on memory files and returns how it ended together
 * with what it wrote. RunBounded prepares the files and arguments and spawns the child, WaitWithin
 * waits for it and reaps it, and only then are the output files read back.
 */
#include "status/bounded_command.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "preview/memory_file.h"

extern char** environ;

namespace zevo::status {
namespace {

using preview::Descriptor;
using preview::MemoryFile;
using preview::ReadWholeFile;

// Waits for `child` at most `limit`; kills it after. True when it ended in time.
bool WaitWithin(pid_t child, std::chrono::milliseconds limit, int* status) {
  // By system call: Debian 12's <sys/pidfd.h> declares pidfd_open without
  // C linkage, so a C++ program cannot link it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool inTime = true;
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // The deadline is fixed once, so an interrupted poll resumes with the rest: with a limit of
      // 2000 ms and a signal after 700 ms, about 1300 ms remain.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // A negative timeout would make poll wait for ever, so a deadline already past becomes 0.
      const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
      if (polled >= 0 || errno != EINTR) {
        // The descriptor turns readable when the child ends. Zero means the time ran out, and a
        // poll error is treated the same way, so the child is killed.
        inTime = polled > 0;
        break;
      }
    }
    (void)close(pidfd);
  }
  if (!inTime) (void)kill(child, SIGKILL);
  // Reaps the child in both cases, so no zombie stays and `status` is filled even after a kill.
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return inTime;
}

}  // namespace

CommandResult RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& inputBytes) {
  CommandResult result;
  // Memory files, not pipes: a chatty tool can never fill one and stall.
  Descriptor input(MemoryFile(inputBytes));
  Descriptor output(MemoryFile(""));
  Descriptor errors(MemoryFile(""));
  if (argv.empty() || input.get() < 0 || output.get() < 0 || errors.get() < 0) {
    result.error = argv.empty() ? EINVAL : errno;
    result.reason = argv.empty() ? "no program" : std::string("cannot make its files: ") +
                                                      std::strerror(result.error);
    // `end` still holds its default, kCannotRun, here and when the spawn below fails.
    return result;
  }
  std::vector<char*> args;
  // The pointers borrow the strings of `argv`; posix_spawn wants them non-const but does not write
  // to them.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errors.get(), 2);
  // The actions run in the order added, so this must follow the dup2 calls, which still need the
  // original descriptors.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.error = spawned;
    result.reason = argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  int status = 0;
  // Tested first, because a child killed for overrunning also counts as signalled and would be
  // reported as kKilled. What it wrote until then is still returned.
  if (!WaitWithin(child, limit, &status)) {
    result.end = CommandResult::End::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    result.end = CommandResult::End::kKilled;
    result.signal = WTERMSIG(status);
  } else {
    result.end = CommandResult::End::kExited;
    result.exitCode = WEXITSTATUS(status);
  }
  result.output = ReadWholeFile(output.get());
  result.errors = ReadWholeFile(errors.get());
  return result;
}

}  // namespace zevo::status
