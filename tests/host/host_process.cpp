/*
 * Runs a child program to its end and collects its exit code and both output streams. The streams
 * go to temporary files instead of pipes, so the parent can wait first and read afterwards; a
 * child that prints a lot cannot block on a full pipe.
 */
#include "tests/host/host_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zevo::test {
namespace {

// An unlinked temporary file: the child writes it, the parent reads it back.
int TemporaryFile() {
  char path[] = "/tmp/zevo-host-output.XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) unlink(path);
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  // The child wrote through the same file offset, which stands at the end of its output until
  // rewound.
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
  ProcessResult result;
  const int out = TemporaryFile();
  const int err = TemporaryFile();
  if (out < 0 || err < 0 || argv.empty()) return result;

  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(126);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  return result;
}

}  // namespace zevo::test
