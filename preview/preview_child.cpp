#include "preview/preview_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "preview/memory_file.h"
#include "dispatch/reply_line.h"

extern char** environ;

namespace zevo::server {
namespace {

using preview::Descriptor;
using preview::MemoryFile;
using preview::ReadWholeFile;

// Exit codes of `zevo-api preview`.
constexpr int kPreviewRan = 0;

// PARAMS_JSON "-": the parameters come on stdin, never on the command line
// (which any user may read in the process list).
constexpr char kParamsFromStdin[] = "-";

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// The child's message without its program prefix and line end.
std::string ChildMessage(std::string text) {
  constexpr char kPrefix[] = "zevo-api: ";
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) == 0) text.erase(0, sizeof kPrefix - 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "the preview failed without a message" : text;
}

// Waits for the child's end, killing it after `limit`. True when it exited
// within the limit; `*status` is its wait status.
bool WaitWithin(pid_t child, std::chrono::seconds limit, int* status) {
  // By system call: Debian 12's <sys/pidfd.h> declares pidfd_open without
  // C linkage, so a C++ program cannot link it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool inTime = true;
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    int polled = 0;
    const int milliseconds = static_cast<int>(limit.count() * 1000);
    while ((polled = poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    inTime = polled > 0;
    (void)close(pidfd);
  }
  if (!inTime) (void)kill(child, SIGKILL);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return inTime;
}

}  // namespace

PreviewAnswer RunPreviewChild(const PreviewRequest& request, std::chrono::seconds limit) {
  PreviewAnswer answer;
  // The child's stdin and outputs are memory files, so that no pipe can
  // fill up and stall it.
  Descriptor input(MemoryFile(request.hasParams ? host::CompactJson(request.params) : ""));
  Descriptor output(MemoryFile(""));
  Descriptor errors(MemoryFile(""));
  if (input.get() < 0 || output.get() < 0 || errors.get() < 0) {
    answer.reason = Reason("cannot make the preview's files");
    return answer;
  }

  const std::string version = std::to_string(request.version);
  std::vector<const char*> argv = {request.program.c_str(), "--module",
                                   request.modulePath.c_str(), "preview",
                                   request.api.c_str(),     version.c_str(),
                                   request.method.c_str()};
  if (request.hasParams) argv.push_back(kParamsFromStdin);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errors.get(), 2);
  // Nothing else of the server (its sockets, sessions' files) goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, request.program.c_str(), &actions, nullptr,
                                  const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    answer.reason = Reason("cannot start the preview (" + request.program + ")");
    return answer;
  }

  int status = 0;
  if (!WaitWithin(child, limit, &status)) {
    answer.reason = "the preview took longer than " + std::to_string(limit.count()) +
                    " s and was stopped";
    return answer;
  }
  if (WIFSIGNALED(status)) {
    answer.reason = "the preview ended by signal " + std::to_string(WTERMSIG(status));
    return answer;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kPreviewRan) {
    answer.reason = ChildMessage(ReadWholeFile(errors.get()));
    return answer;
  }
  answer.line = ReadWholeFile(output.get());
  while (!answer.line.empty() && answer.line.back() == '\n') answer.line.pop_back();
  answer.ran = true;
  return answer;
}

}  // namespace zevo::server
