#include "tests/reliability/api_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#ifndef ZEVO_API_PROGRAM
#error "ZEVO_API_PROGRAM must name zevo-api"
#endif

namespace zevo::reliability {
namespace {

std::vector<std::string> Arguments(const std::string& root, int version, const std::string& method,
                                   const std::string& params) {
  std::vector<std::string> words = {ZEVO_API_PROGRAM, "--root", root, "call",
                                    "ZEVO.Core.FileServ.SMB", std::to_string(version), method};
  if (!params.empty()) words.push_back(params);
  return words;
}

// Forks and runs zevo-api with stdout and stderr on the given descriptors
// (-1: /dev/null).
pid_t Spawn(const std::vector<std::string>& words, int out, int err) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(out >= 0 ? out : null, STDOUT_FILENO);
  dup2(err >= 0 ? err : null, STDERR_FILENO);
  execv(argv[0], argv.data());
  _exit(126);
}

// An unlinked temporary file the child writes and the parent reads back.
int ScratchFile() {
  char path[] = "/tmp/zevo-reliability-output.XXXXXX";
  const int fd = mkostemp(path, O_CLOEXEC);
  if (fd >= 0) unlink(path);
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  (void)lseek(fd, 0, SEEK_SET);
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  (void)close(fd);
  return text;
}

}  // namespace

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ApiResult RunApiCall(const std::string& root, int version, const std::string& method,
                     const std::string& params) {
  ApiResult result;
  const int out = ScratchFile();
  const int err = ScratchFile();
  if (out < 0 || err < 0) return result;
  const pid_t child = Spawn(Arguments(root, version, method, params), out, err);
  if (child > 0) result.exitCode = WaitForExit(child);
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  return result;
}

pid_t StartApiCall(const std::string& root, int version, const std::string& method,
                   const std::string& params) {
  return Spawn(Arguments(root, version, method, params), -1, -1);
}

}  // namespace zevo::reliability
