/*
 * Starts a program with memory files as its descriptors, waits for it within a time limit, and
 * reports how it ended and what it wrote. The RunBounded that takes an argv only fills a Command
 * for the other, which makes the files, spawns the child and lets WaitWithin reap it before
 * reading its output back. A failure before the child runs leaves the result at kCannotRun, with
 * the error and a reason.
 */
#include "base/bounded_command.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/memory_file.h"
#include "base/unique_fd.h"

extern char** environ;

namespace zevo::base {
namespace {

// The child's own descriptors are 0, 1, 2 and one per handed file; ours
// are kept above them while they are moved into place.
constexpr int kLowestPrivateFd = 64;
// Handed files go to descriptors 3 and up, so 61 of them end at 63. One more would land on 64,
// where a source still to be copied may sit.
constexpr size_t kMostFiles = static_cast<size_t>(kLowestPrivateFd) - 3;

// Waits for `child` at most `limit`; kills it after. True when it ended in time.
bool WaitWithin(pid_t child, std::chrono::milliseconds limit, int* status) {
  // By system call: Debian 12's <sys/pidfd.h> declares pidfd_open without
  // C linkage, so a C++ program cannot link it.
  const UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  bool inTime = true;
  if (pidfd.Valid()) {
    pollfd ready{pidfd.Get(), POLLIN, 0};
    // Fixed once, so that a poll repeated after a signal waits only for the time left, not for the
    // whole limit again.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
      if (polled >= 0 || errno != EINTR) {
        inTime = polled > 0;
        break;
      }
    }
  }
  // The kill comes before waitpid: until the child is reaped its number cannot pass to another
  // process, and the blocking waitpid needs the child to end.
  if (!inTime) (void)kill(child, SIGKILL);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return inTime;
}

}  // namespace

CommandResult RunBounded(const Command& command) {
  CommandResult result;
  const std::vector<std::string>& argv = command.argv;
  if (argv.empty() || command.files.size() > kMostFiles) {
    result.error = EINVAL;
    result.reason = argv.empty() ? "no program" : "too many files for " + argv[0];
    return result;
  }
  UniqueFd input(MemoryFile(command.input, kLowestPrivateFd));
  UniqueFd output(MemoryFile("", kLowestPrivateFd));
  UniqueFd errors(MemoryFile("", kLowestPrivateFd));
  std::vector<UniqueFd> files(command.files.size());
  bool made = input.Get() >= 0 && output.Get() >= 0 && errors.Get() >= 0;
  for (size_t i = 0; made && i < files.size(); ++i) {
    files[i].Reset(MemoryFile(command.files[i], kLowestPrivateFd));
    made = files[i].Get() >= 0;
  }
  if (!made) {
    result.error = errno;
    result.reason = SystemError("cannot make its files", result.error);
    return result;
  }
  std::vector<char*> args;
  // The pointers borrow the strings of `command`, which outlive the spawn; the null after the last
  // one marks the end of the array.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : command.environment) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  environment.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the copy without close-on-exec, so the low numbers survive the exec.
  posix_spawn_file_actions_adddup2(&actions, input.Get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errors.Get(), 2);
  for (size_t i = 0; i < files.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, files[i].Get(), static_cast<int>(3 + i));
  }
  // Closes what else the child would inherit: with two handed files, everything from 5 up.
  posix_spawn_file_actions_addclosefrom_np(&actions, static_cast<int>(3 + files.size()));
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(),
                  command.ownEnvironment ? environment.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns the error number itself, so errno is not consulted here.
    result.error = spawned;
    result.attempted = true;
    result.reason = SystemError(argv[0], spawned);
    return result;
  }
  int status = 0;
  if (!WaitWithin(child, command.limit, &status)) {
    result.end = CommandResult::End::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    result.end = CommandResult::End::kKilled;
    result.signal = WTERMSIG(status);
  } else {
    result.end = CommandResult::End::kExited;
    result.exitCode = WEXITSTATUS(status);
  }
  // The child's writes moved the offset it shares with this descriptor, so the reading must start
  // at byte 0 by itself. Output written before a kill is kept too.
  result.output = ReadWholeFile(output.Get());
  result.errors = ReadWholeFile(errors.Get());
  return result;
}

CommandResult RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& input) {
  Command command;
  command.argv = argv;
  command.limit = limit;
  command.input = input;
  return RunBounded(command);
}

}  // namespace zevo::base
