// A server (zevo-api serve, or the tests' own zevo-test-server) running as a
// process of its own on a free loopback port, stopped with SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zevo::test {

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();  // kills a server still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Runs `argv` with `environment` entries ("NAME=value") added and waits
  // for its "listening on" line. False with `*error` when it exits or
  // prints nothing within a generous time.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             std::string* error);

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& listeningLine() const { return line_; }

  // What the server wrote to stderr so far (its system-log lines).
  std::string Log() const;

  // Sends SIGTERM and returns the exit code (128 + signal when killed by
  // one; -1 when it did not end within a generous time, it is then killed).
  int Stop();
  // Sends SIGTERM without waiting.
  void SignalStop() const;
  // Waits for the end after SignalStop, as Stop does.
  int WaitForExit();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string line_;
  std::string logPath_;
};

}  // namespace zevo::test
