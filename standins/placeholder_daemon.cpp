// zevo-placeholder-daemon --pidfile PATH [--journal PATH] [--fail-start]
//                         [--helpers N] [--wipe-environment]
//
// Behaves like a daemon started with `--daemon`, and does nothing else: the
// first process exits 0 once the detached daemon has written its pid file.
// The daemon then waits for signals:
//   SIGHUP   appends "reload" to the journal (when one is given)
//   SIGTERM  removes the pid file, appends "stop", exits 0
// --fail-start exits 1 at once, like a daemon that cannot start.
// --helpers N forks N helper processes that stay until their own SIGTERM,
// like the workers Samba's daemons fork; --wipe-environment overwrites the
// daemon's environment strings at its first SIGHUP (before the journal
// notes it), as daemons do that set their process title once they run. The
// daemon still carries its environment when it writes its pid file, so that
// the manager can tell it for its own. It opens no socket and writes no file
// but the pid file and journal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

bool WriteText(const std::string& path, const std::string& text, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

void Journal(const std::string& journal, const char* event) {
  if (!journal.empty()) (void)WriteText(journal, std::string(event) + "\n", O_APPEND);
}

struct Options {
  std::string pidFile;
  std::string journal;
  bool failStart = false;
  int helpers = 0;
  bool wipeEnvironment = false;
};

// What /proc/PID/environ shows is the memory behind these strings.
void WipeEnvironment() {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::memset(*entry, 0, std::strlen(*entry));
  }
}

[[noreturn]] void RunHelper(const sigset_t& signals) {
  for (;;) {
    if (sigwaitinfo(&signals, nullptr) == SIGTERM) _exit(0);
  }
}

// The detached daemon: helpers, pid file, then the signal loop.
[[noreturn]] void RunDaemon(const Options& options, int readyPipe, const sigset_t& signals) {
  (void)setsid();
  // Holding no folder open, so an appliance tree can be unmounted.
  if (chdir("/") != 0) _exit(1);
  for (int helper = 0; helper < options.helpers; ++helper) {
    const pid_t pid = fork();
    if (pid < 0) _exit(1);
    if (pid == 0) {
      close(readyPipe);
      RunHelper(signals);
    }
  }
  const std::string& pidFile = options.pidFile;
  if (!WriteText(pidFile, std::to_string(getpid()) + "\n", O_TRUNC)) _exit(1);
  (void)!write(readyPipe, "1", 1);
  close(readyPipe);
  for (;;) {
    const int signal = sigwaitinfo(&signals, nullptr);
    if (signal == SIGHUP) {
      if (options.wipeEnvironment) WipeEnvironment();
      Journal(options.journal, "reload");
    }
    if (signal == SIGTERM) {
      (void)unlink(pidFile.c_str());
      Journal(options.journal, "stop");
      _exit(0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Placeholder daemon: detaches, writes its pid file, notes SIGHUP and SIGTERM."};
  Options options;
  const auto absolute = [](const std::string& path) {
    return path.empty() || path[0] != '/' ? std::string("must be an absolute path") : std::string();
  };
  app.add_option("--pidfile", options.pidFile, "where the daemon writes its pid")
      ->required()
      ->check(absolute);
  app.add_option("--journal", options.journal, "file that notes \"reload\" and \"stop\"")
      ->check(absolute);
  app.add_flag("--fail-start", options.failStart, "exit 1 at once, as a daemon that cannot start");
  app.add_option("--helpers", options.helpers, "helper processes to fork")
      ->check(CLI::Range(0, 16));
  app.add_flag("--wipe-environment", options.wipeEnvironment,
               "overwrite the environment strings at the first SIGHUP, as setting a "
               "process title does");
  CLI11_PARSE(app, argc, argv);
  if (options.failStart) return 1;

  // Blocked from the start, so a signal that comes early waits for the loop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &signals, nullptr);

  int readyPipe[2];
  if (pipe2(readyPipe, O_CLOEXEC) != 0) {
    std::perror("pipe");
    return 1;
  }
  const pid_t daemon = fork();
  if (daemon < 0) {
    std::perror("fork");
    return 1;
  }
  if (daemon == 0) {
    close(readyPipe[0]);
    RunDaemon(options, readyPipe[1], signals);
  }
  close(readyPipe[1]);
  char ready = 0;
  ssize_t got;
  do {
    got = read(readyPipe[0], &ready, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) {
    std::fprintf(stderr, "zevo-placeholder-daemon: cannot start (pid file %s)\n",
                 options.pidFile.c_str());
    return 1;
  }
  return 0;
}
