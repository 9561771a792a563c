// The service manager on temporary folders, with the placeholder daemon as
// the services' program. Every process a test starts carries the test's
// folder in its command line, and TearDown kills whatever is left of them.
// Shared by the service manager's tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "syslib/common/fault_injection.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_control.h"
#include "syslib/services/service_manager.h"
#include "syslib/services/service_processes.h"
#include "syslib/services/service_state.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib::test_fixture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zevo::test::FileText;
using zevo::test::TempFolder;
using zevo::test::WriteText;

const std::string kDaemon = ZEVO_PLACEHOLDER_DAEMON;

// Short enough for the failure cases; the placeholder starts in milliseconds.
const ServiceTimeouts kTimeouts{3000ms, 1000ms, 3000ms, 2000ms, 2000ms};

constexpr ServiceAction kAllActions[] = {ServiceAction::kStart,   ServiceAction::kStop,
                                         ServiceAction::kRestart, ServiceAction::kReload,
                                         ServiceAction::kPause,   ServiceAction::kResume};

// State letter from /proc/PID/stat; '-' when there is no such process.
inline char ProcessState(pid_t pid) {
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '-' : stat[paren + 2];
}

inline bool IsAlive(pid_t pid) {
  const char state = ProcessState(pid);
  return state != '-' && state != 'Z' && state != 'X';
}

template <typename Condition>
bool Eventually(Condition condition) {
  for (auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until;) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// "2024-05-01T12:34:56Z"
inline bool IsUtcTime(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

struct LogLine {
  std::string time, action, name, outcome, reason;
};

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/control");
    fs::create_directories(root_ + "/run");
    paths_ = {root_ + "/control", root_ + "/state", root_ + "/log/service.log", root_ + "/run"};
  }

  void TearDown() override {
    for (pid_t pid : TreeProcesses()) {
      (void)kill(pid, SIGCONT);
      (void)kill(pid, SIGKILL);
    }
    EXPECT_TRUE(Eventually([this] { return TreeProcesses().empty(); }));
    // The manager reaps every child it starts.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child process was left unreaped";
  }

  int Run(ServiceAction action, const char* name = "svc") const {
    return ServiceManager(paths_, kTimeouts).Run(action, name);
  }
  bool Enabled(const char* name = "svc") const {
    return ServiceManager(paths_, kTimeouts).IsEnabled(name);
  }

  std::string PidFile(const std::string& name = "svc") const {
    return root_ + "/run/" + name + ".pid";
  }
  std::string JournalFile(const std::string& name = "svc") const {
    return root_ + "/run/" + name + ".journal";
  }
  pid_t Pid(const std::string& name = "svc") const {
    return std::atoi(FileText(PidFile(name)).c_str());
  }
  std::string Journal(const std::string& name = "svc") const { return FileText(JournalFile(name)); }

  void WriteControl(const std::string& text, const std::string& name = "svc",
                    const std::string& controlDir = "") const {
    WriteText((controlDir.empty() ? paths_.controlDir : controlDir) + "/" + name + ".cfg", text);
  }

  // A control file that runs the placeholder with `options` and asks it
  // whether it runs through "ready".
  std::string PlaceholderControl(const std::string& options = "",
                                 const std::string& name = "svc") const {
    const std::string pidFile = PidFile(name);
    std::string text = "# Service \"" + name + "\": the placeholder daemon.\n";
    text += "program = " + kDaemon + "\n";
    text += "arguments = --pidfile " + pidFile + " --journal " + JournalFile(name) + " " + options;
    text += "\npidfile = " + pidFile + "   # written by the daemon\n";
    text += "ready = /usr/bin/test -e " + pidFile + "\n";
    return text;
  }

  // Live processes whose command line names this test's folder: every
  // daemon and helper the test started, whatever their environment says.
  std::vector<pid_t> TreeProcesses() const {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::atoi(name.c_str());
      std::string command = FileText(entry.path() / "cmdline");
      if (pid != getpid() && command.find(root_) != std::string::npos && IsAlive(pid)) {
        found.push_back(pid);
      }
    }
    return found;
  }

  std::vector<LogLine> Log() const {
    std::vector<LogLine> lines;
    std::istringstream text(FileText(paths_.logFile));
    for (std::string line; std::getline(text, line);) {
      LogLine parsed;
      std::istringstream fields(line);
      std::getline(fields, parsed.time, '\t');
      std::getline(fields, parsed.action, '\t');
      std::getline(fields, parsed.name, '\t');
      std::getline(fields, parsed.outcome, '\t');
      std::getline(fields, parsed.reason);
      lines.push_back(parsed);
    }
    return lines;
  }

  TempFolder tree_;  // removed after TearDown has ended the processes
  const std::string root_ = tree_.path();
  ServicePaths paths_;
};

}  // namespace zevo::syslib::test_fixture
