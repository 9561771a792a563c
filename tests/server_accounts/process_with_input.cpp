/*
 * Runs a program with a string as its stdin and collects its exit code and output. The child
 * writes to temporary files, not pipes, so the parent can send all the input, wait, and only then
 * read the output, without the child blocking on a full pipe.
 */
#include "tests/server_accounts/process_with_input.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zevo::test {
namespace {

// An unlinked temporary file: written by one side, read back by the other.
int TemporaryFile() {
  char path[] = "/tmp/zevo-accounts-io.XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) (void)unlink(path);
  return fd;
}

// Takes over `fd` and closes it. The child's writes moved the shared offset, hence the seek to the
// start.
std::string ReadBack(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  (void)lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  (void)close(fd);
  return text;
}

}  // namespace

InputRunResult RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  InputRunResult result;
  const int out = TemporaryFile();
  const int err = TemporaryFile();
  int pipeEnds[2];
  if (out < 0 || err < 0 || argv.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) return result;

  (void)signal(SIGPIPE, SIG_IGN);
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // dup2 clears close-on-exec on the copy, while exec closes the original pipe ends. A write end
    // left open in the child would keep it from ever seeing end of input.
    dup2(pipeEnds[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(126);
  }
  (void)close(pipeEnds[0]);
  // A child that stops reading early gives EPIPE, not SIGPIPE (ignored above).
  for (size_t sent = 0; child > 0 && sent < input.size();) {
    const ssize_t n = write(pipeEnds[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  (void)close(pipeEnds[1]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  return result;
}

}  // namespace zevo::test
