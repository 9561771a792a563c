/*
 * Gets a restore's preview by running a program as a child and parsing what it prints.
 * PreviewRestoreSet builds the command line, Run starts the child and collects its output and exit
 * code, and ReadBoth drains the two pipes in between. The result counts only if the exit code is
 * 0, the output parses and the reply reports success.
 */
#include "restore_preview.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "reply_line.h"
#include "strict_json.h"

extern char** environ;

namespace zevo::server {
namespace {

std::string PreviewProgram() {
  const char* override = getenv("ZEVO_PREVIEW_PROGRAM");
  // An override set to an empty string counts as not set.
  if (override != nullptr && *override != '\0') return override;
  // Resolved in the child before it changes its image, so it still leads to this process's own
  // executable.
  return "/proc/self/exe";
}

// Reads both pipes to their end without either filling up.
void ReadBoth(int outFd, int errFd, std::string* out, std::string* err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int stillOpen = 2;
  while (stillOpen > 0) {
    // Waits without a time limit, so a child that keeps a pipe open and stays silent holds the
    // caller here.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read returning 0 is what ends it.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      // At most 4096 bytes a turn; the rest makes the next poll return at once, so neither pipe
      // starves the other.
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe drops out while the other goes on.
        fds[i].fd = -1;
        --stillOpen;
      }
    }
  }
}

// Runs `argv`; its exit code (-1 when it could not run) and what it printed.
int Run(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<char*> args;
  // These pointers borrow from `argv`, which must stay unchanged until the spawn.
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With these copies open in the parent, ReadBoth would never reach the end of either pipe.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    *err = strerror(spawned);
    return -1;
  }
  ReadBoth(outPipe[0], errPipe[0], out, err);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives 128 plus its number, as shells do: signal 9 becomes 137,
  // which no caller can take for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool PreviewRestoreSet(const std::string& api, const Json::Value& params, Json::Value* preview,
                       std::string* error) {
  std::string out;
  std::string err;
  const int exitCode =
      Run({PreviewProgram(), "preview", api, "3", "set", host::CompactJson(params)}, &out, &err);
  Json::Value reply;
  std::string reason;
  // The order matters: `reply` is looked at only once the output has parsed.
  if (exitCode != 0 || !host::ParseStrictJson(out, &reply, &reason) ||
      reply["success"] != true) {
    while (!err.empty() && err.back() == '\n') err.pop_back();
    *error = "zevo-api preview exited with " + std::to_string(exitCode) +
             (err.empty() ? "" : ": " + err);
    return false;
  }
  *preview = reply["data"];
  return true;
}

}  // namespace zevo::server
