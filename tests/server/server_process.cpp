/*
 * Runs a server as a child process, with stdout on a pipe that yields its port and stderr in a
 * temporary log file. A pid_ above 0 means a child not yet waited for; WaitForExit sets it back to
 * -1, so later stops and the destructor do not signal a pid that may have been reused. Start
 * overwrites pid_, so an earlier child must be stopped first. The log stays readable after the
 * exit, until the next Start or the destructor.
 */
#include "tests/server/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/file_text.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: CI machines may be small and loaded.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(60);

// Reads `fd` up to its first newline, waiting until `deadline`.
bool ReadLine(int fd, Clock::time_point deadline, std::string* line) {
  line->clear();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd pending{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(&pending, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    // End of file: the server exited early, and the partial line stays for the error message.
    if (got <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    (void)kill(pid_, SIGKILL);
    (void)waitpid(pid_, nullptr, 0);
  }
  if (!logPath_.empty()) (void)unlink(logPath_.c_str());
}

bool ServerProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment, std::string* error) {
  // A server started again by the same object gets a new log; the old goes.
  if (!logPath_.empty()) (void)unlink(logPath_.c_str());
  char logPath[] = "/tmp/zevo-server-log.XXXXXX";
  const int log = mkostemp(logPath, O_CLOEXEC);
  int out[2];
  if (log < 0 || pipe2(out, O_CLOEXEC) != 0) {
    *error = "cannot make the server's log file or pipe";
    return false;
  }
  logPath_ = logPath;

  Command command;
  command.argv = argv;
  command.environment = environment;
  command.out = Sink::Into(out[1]);
  command.err = Sink::Into(log);
  pid_ = StartProcess(command);
  // The parent's copy must go before reading, or the pipe would never end when the server exits
  // and ReadLine would wait the full 60 s.
  close(out[1]);
  close(log);
  const bool started = pid_ > 0 && ReadLine(out[0], Clock::now() + kStartTimeout, &line_);
  close(out[0]);
  const size_t colon = line_.rfind(':');
  if (!started || line_.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    *error = "the server did not start: stdout \"" + line_ + "\", stderr: " + Log();
    return false;
  }
  port_ = std::atoi(line_.c_str() + colon + 1);
  return port_ > 0;
}

std::string ServerProcess::Log() const { return FileText(logPath_); }

void ServerProcess::SignalStop() const {
  if (pid_ > 0) (void)kill(pid_, SIGTERM);
}

int ServerProcess::WaitForExit() {
  if (pid_ <= 0) return -1;
  const int exitCode = test::WaitForExit(pid_, kStopTimeout);
  pid_ = -1;
  return exitCode;
}

int ServerProcess::Stop() {
  SignalStop();
  return WaitForExit();
}

}  // namespace zevo::test
