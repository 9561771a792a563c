// The tree's services: starting them, their pid and state files, and what is
// left of them after a test.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "syslib/common/appliance_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"
#include "platform/zevo_system_library.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;
namespace paths = zevo::syslib::paths;

// The equals sign is part of the tag, so a variable whose name merely begins the same way does not
// match.
constexpr char kServiceTag[] = "ZEVO_SERVICE=";

// The services a booted appliance with SMB on runs.
constexpr const char* kSmbServices[] = {"samba", "nmbd", "winbindd", nullptr};

// Strips line feeds as well, because ServiceEnabled passes the whole text of a state file.
std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The "pidfile" value of a control file; "" when there is none.
std::string ControlPidFile(const std::string& service) {
  std::string text;
  if (!ReadWholeFile(std::string(paths::kServiceControlDir) + "/" + service + ".cfg", &text)) {
    return "";
  }
  for (std::string line : SplitLines(text)) {
    // The comment is cut off before the key is looked at. Without a '#', find returns npos and
    // substr keeps the whole line. "pidfile = /run/samba/smbd.pid # main" yields
    // "/run/samba/smbd.pid".
    line = line.substr(0, line.find('#'));
    const auto equals = line.find('=');
    if (equals != std::string::npos && Trim(line.substr(0, equals)) == "pidfile") {
      return Trim(line.substr(equals + 1));
    }
  }
  return "";
}

// 'R', 'S', 'T', 'Z', ... from /proc/PID/stat; 0 when there is no such process.
char ProcessState(pid_t pid) {
  std::string stat;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return 0;
  // The last ')' is the one that closes the name, even if the name holds parentheses itself: in
  // "1234 (a) b) S 1" the state is two characters after it, at 'S'.
  const auto close = stat.rfind(')');  // the command name may hold blanks
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

std::string MountNamespaceOf(const std::string& pid) {
  std::error_code ec;
  // The link text, of the form "mnt:[number]", is equal for processes in the same namespace. A
  // link that cannot be read gives "" instead of an exception, for instance when the process has
  // just ended.
  return fs::read_symlink("/proc/" + pid + "/ns/mnt", ec).string();
}

bool CarriesServiceTag(const std::string& pid) {
  // The kernel shows the environment a process was started with, as entries separated by NUL
  // bytes.
  std::string environ;
  if (!ReadWholeFile("/proc/" + pid + "/environ", &environ)) return false;
  for (size_t start = 0; start < environ.size();) {
    // For a last entry without a NUL, find returns npos; the minimum turns it into the size, so
    // start then passes the end and the loop stops.
    const size_t end = std::min(environ.find('\0', start), environ.size());
    // sizeof counts the terminating NUL, hence the minus one. Comparing at the start of an entry
    // keeps a value that merely contains the tag from matching.
    if (environ.compare(start, sizeof kServiceTag - 1, kServiceTag) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Processes other than this one that share its mount namespace (so they were
// started after the tree was mounted) and belong to a service.
std::vector<pid_t> LeftoverServiceProcesses() {
  std::vector<pid_t> found;
  const std::string ours = MountNamespaceOf("self");
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the folders in /proc whose names are all digits stand for processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
    // This process is left out so that the clean-up cannot kill the test itself. Zombies are left
    // out because SIGKILL has no effect on them.
    if (pid == getpid() || !IsAlive(pid) || MountNamespaceOf(name) != ours) continue;
    if (CarriesServiceTag(name)) found.push_back(pid);
  }
  return found;
}

void ReapChildren() {
  // WNOHANG keeps this from blocking: waitpid returns 0 while children are still running and -1
  // when there are none, and both end the loop. It collects any child of the test process, so
  // nobody can wait for that child's exit status afterwards.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

bool IsAlive(pid_t pid) {
  const char state = ProcessState(pid);
  // A zombie keeps its /proc entry until it is reaped, so the existence of the entry alone would
  // not prove that the process runs.
  return state != 0 && state != 'Z' && state != 'X';
}

int RunningServicePid(const std::string& service) {
  const std::string pidFile = ControlPidFile(service);
  std::string text;
  if (pidFile.empty() || !ReadWholeFile(pidFile, &text)) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  // Values below 1 do not name a single process and 1 is init, so none of them can be a service. A
  // stale pid file left by a dead process gives 0 through IsAlive.
  if (end == text.c_str() || pid <= 1 || !IsAlive(static_cast<pid_t>(pid))) return 0;
  return static_cast<int>(pid);
}

std::vector<std::string> TreeServices() {
  std::vector<std::string> services;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(paths::kServiceControlDir, ec)) {
    if (entry.path().extension() == ".cfg") services.push_back(entry.path().stem().string());
  }
  // Directory order is unspecified; sorting makes the services stop in the same order in each run.
  std::sort(services.begin(), services.end());
  return services;
}

void KillLeftoverServiceProcesses() {
  // Signals take effect asynchronously and a service may fork between the listing and the kill, so
  // the search is repeated until it finds nothing. 50 rounds of 20 ms allow about one second.
  for (int round = 0; round < 50; ++round) {
    ReapChildren();
    const std::vector<pid_t> left = LeftoverServiceProcesses();
    if (left.empty()) return;
    for (pid_t pid : left) (void)kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "TearDown: service processes of the tree outlive SIGKILL";
}

void ApplianceTest::StartServices() {
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "StartServices: no tree mounted";
    return;
  }
  for (const char* const* service = kSmbServices; *service != nullptr; ++service) {
    EXPECT_GE(VLIBServiceStart(*service, 0), 0)
        << "cannot start " << *service << " (" << LastLibraryError() << ")";
    // Checked at once and without a retry, so the pid file must already be in place when the start
    // call returns.
    EXPECT_GT(RunningServicePid(*service), 0) << *service << " does not run after its start";
  }
  // Tests see only the actions of their own calls.
  (void)truncate(paths::kServiceLog, 0);
}

int ApplianceTest::ServicePid(const std::string& service) const {
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "ServicePid: no tree mounted";
    return 0;
  }
  return RunningServicePid(service);
}

bool ApplianceTest::ServiceEnabled(const std::string& service) const {
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "ServiceEnabled: no tree mounted";
    return false;
  }
  // Reads the recorded state, not the process: a service can be enabled and stopped at the same
  // time. A missing state file counts as not enabled.
  std::string state;
  return ReadWholeFile(std::string(paths::kServiceStateDir) + "/" + service, &state) &&
         Trim(state) == "enabled";
}

}  // namespace zevo::test
