// Load: several processes call set and get at once, for a bounded time,
// against one tree whose services run (placeholder daemons). Each setter
// process owns one option and toggles it, in every version in turn, reading
// it back after each set; getter processes read the whole document and the
// raw files meanwhile. Nothing may be lost or torn and no call may fail, and
// afterwards every daemon that should run does, once.
#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tree_checks/config_shape.h"
#include "tests/harness/harness.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLoadTime = std::chrono::seconds(5);
constexpr int kGetters = 2;

// The option each setter owns, and whether a change of it restarts Samba
// (otherwise it reloads it). Between them, every kind of write and daemon
// action a set makes.
struct OwnedOption {
  const char* key;  // null ends the table
  const char* what;
};

constexpr OwnedOption kOwnedOptions[] = {
    {"enable_dirsort", "smbinfo.conf, reload"},
    {"enable_msdfs", "smbinfo.conf, reload"},
    {"enable_mask", "smbinfo.conf (two entries), reload"},
    {"enable_reset_on_zero_vc", "smbinfo.conf, restart"},
    {"enable_durable_handles", "smbinfo.conf (three entries), restart"},
    {"enable_op_lock", "zevoinfo.conf, restart"},
    {nullptr, nullptr},
};

// What a worker process reports through its pipe.
struct WorkerReport {
  int sets = 0;
  int gets = 0;
  int torn = 0;  // gets that showed part of a set
  int failures = 0;
  char firstFailure[512] = "";
};

struct Answer {
  bool success = false;
  int code = 0;
  Json::Value data;
};

Answer CallModule(int version, const char* method, const Json::Value& params) {
  Answer answer;
  const ZEVO::APIEntry entry = FindEntry(version, method);
  if (entry == nullptr) return answer;
  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  entry(&request, &response);
  answer.success = response.AnswerCount() == 1 && response.Succeeded();
  answer.code = response.ErrorCode();
  answer.data = response.Data();
  return answer;
}

void Fail(WorkerReport& report, const std::string& what) {
  if (report.failures++ == 0) {
    std::snprintf(report.firstFailure, sizeof report.firstFailure, "%s", what.c_str());
  }
}

bool ReadText(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  text->clear();
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  std::fclose(file);
  return true;
}

// Toggles its option, each set followed by a get that must show it.
void RunSetter(const OwnedOption& option, Clock::time_point deadline, WorkerReport& report) {
  bool on = false;
  for (int round = 0; Clock::now() < deadline; ++round) {
    const int version = 1 + round % 3;
    on = !on;
    Json::Value request(Json::objectValue);
    request["enable_samba"] = true;
    request[option.key] = on;
    const Answer set = CallModule(version, "set", request);
    ++report.sets;
    if (!set.success) {
      Fail(report, std::string("set of ") + option.key + " in version " +
                       std::to_string(version) + " failed with " + std::to_string(set.code));
      continue;
    }
    const Answer get = CallModule(version, "get", Json::Value());
    ++report.gets;
    if (!get.success || get.data[option.key] != Json::Value(on)) {
      Fail(report, std::string("lost update: ") + option.key + " set to " +
                       (on ? "true" : "false") + " reads " + get.data[option.key].toStyledString());
    }
  }
}

// Reads the document and the raw files over and over: never a failure, never
// a file that is not whole.
void RunGetter(Clock::time_point deadline, const std::string& zevoInfoAtStart,
               WorkerReport& report) {
  for (int round = 0; Clock::now() < deadline; ++round) {
    const int version = 1 + round % 3;
    const Answer get = CallModule(version, "get", Json::Value());
    ++report.gets;
    if (!get.success || !get.data.isObject()) {
      Fail(report, "get in version " + std::to_string(version) + " failed with " +
                       std::to_string(get.code));
      continue;
    }
    for (const OwnedOption* option = kOwnedOptions; option->key != nullptr; ++option) {
      if (!get.data[option->key].isBool()) Fail(report, std::string("torn read of ") + option->key);
    }
    std::string text;
    if (!ReadText("/etc/samba/smbinfo.conf", &text)) {
      Fail(report, "smbinfo.conf could not be read");
    } else if (!reliability::SmbInfoFaults(text).empty()) {
      Fail(report, "torn smbinfo.conf: " + reliability::SmbInfoFaults(text).front());
    }
    if (ReadText("/etc/zevoinfo.conf", &text) &&
        !reliability::EditFaults(zevoInfoAtStart, text, reliability::kZevoInfoEdits).empty()) {
      Fail(report, "torn zevoinfo.conf");
    }
  }
}

struct Worker {
  pid_t pid;
  int pipe;
  std::string name;
};

// Forks a worker that inherits this process's mounted tree; it writes its
// report to a pipe and leaves without running any test code of the parent.
template <typename Work>
Worker StartWorker(const std::string& name, Work work) {
  int ends[2];
  if (pipe(ends) != 0) return {-1, -1, name};
  const pid_t pid = fork();
  if (pid == 0) {
    (void)close(ends[0]);
    WorkerReport report;
    work(report);
    (void)!write(ends[1], &report, sizeof report);
    _exit(0);
  }
  (void)close(ends[1]);
  return {pid, ends[0], name};
}

WorkerReport Collect(const Worker& worker) {
  WorkerReport report;
  const ssize_t got = read(worker.pipe, &report, sizeof report);
  (void)close(worker.pipe);
  int status = 0;
  (void)waitpid(worker.pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof report) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    report.failures = 1;
    std::snprintf(report.firstFailure, sizeof report.firstFailure,
                  "the worker died (status %d)", status);
  }
  return report;
}

// Live processes of this mount namespace whose command line names `pidFile`:
// the placeholder daemons of one service.
int DaemonProcesses(const std::string& pidFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path ours = fs::read_symlink("/proc/self/ns/mnt", ec);
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    if (fs::read_symlink(entry.path() / "ns/mnt", gone) != ours) continue;
    std::string cmdline;
    std::string stat;
    if (!ReadText((entry.path() / "cmdline").c_str(), &cmdline) ||
        !ReadText((entry.path() / "stat").c_str(), &stat)) {
      continue;
    }
    const size_t close = stat.rfind(')');
    const bool zombie = close != std::string::npos && close + 2 < stat.size() &&
                        stat[close + 2] == 'Z';
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (!zombie && cmdline.find("--pidfile " + pidFile) != std::string::npos) ++count;
  }
  return count;
}

class LoadTest : public ApplianceTest {};

TEST_F(LoadTest, ConcurrentSetsAndGetsLoseNothingAndLeaveTheDaemonsRunning) {
  StartServices();
  const std::string zevoInfoAtStart = ReadFile("/etc/zevoinfo.conf");
  // The options start off, as every setter assumes.
  Json::Value allOff(Json::objectValue);
  allOff["enable_samba"] = true;
  for (const OwnedOption* option = kOwnedOptions; option->key != nullptr; ++option) {
    allOff[option->key] = false;
  }
  ASSERT_TRUE(Call(3, "set", allOff).success);
  ClearEventsAndActions();

  const Clock::time_point deadline = Clock::now() + kLoadTime;
  std::vector<Worker> workers;
  for (const OwnedOption* option = kOwnedOptions; option->key != nullptr; ++option) {
    workers.push_back(StartWorker(std::string("setter of ") + option->key,
                                  [&](WorkerReport& report) { RunSetter(*option, deadline, report); }));
  }
  for (int i = 0; i < kGetters; ++i) {
    workers.push_back(StartWorker("getter " + std::to_string(i), [&](WorkerReport& report) {
      RunGetter(deadline, zevoInfoAtStart, report);
    }));
  }

  int sets = 0;
  int gets = 0;
  for (const Worker& worker : workers) {
    ASSERT_GT(worker.pid, 0) << worker.name;
    const WorkerReport report = Collect(worker);
    sets += report.sets;
    gets += report.gets;
    EXPECT_EQ(report.failures, 0) << worker.name << ": " << report.firstFailure;
  }

  // Every change is in the file, which reads back whole.
  const Reply last = Call(3, "get");
  ASSERT_TRUE(last.success) << last;
  EXPECT_EQ(reliability::SmbInfoFaults(ReadFile("/etc/samba/smbinfo.conf")),
            std::vector<std::string>());

  // The daemons: every action succeeded, and each service runs, once.
  int actions = 0;
  for (const ServiceAction& action : ServiceActions()) {
    ++actions;
    EXPECT_EQ(action.outcome, "ok") << action.action << " " << action.service << ": "
                                    << action.reason;
  }
  const struct {
    const char* service;
    const char* pidFile;
  } kDaemons[] = {{"samba", "/run/samba/smbd.pid"},
                  {"nmbd", "/run/samba/nmbd.pid"},
                  {"winbindd", "/run/samba/winbindd.pid"}};
  for (const auto& daemon : kDaemons) {
    EXPECT_GT(ServicePid(daemon.service), 0) << daemon.service << " is not running";
    EXPECT_TRUE(ServiceEnabled(daemon.service)) << daemon.service;
    EXPECT_EQ(DaemonProcesses(daemon.pidFile), 1) << daemon.service << " runs more than once";
  }
  std::printf("load: %zu processes for %lld s: %d sets and %d gets, %d daemon actions, "
              "no call failed, no update lost, no torn read\n",
              workers.size(), static_cast<long long>(kLoadTime.count()), sets, gets, actions);
  RecordProperty("sets", sets);
  RecordProperty("gets", gets);
}

// A get sees the settings before or after a set, never a mix. One process
// alternates two sets that each change a basic setting and an advanced
// option, (WGA, msdfs on) and (WGB, msdfs off), restarting the daemons for
// the workgroup; four processes make 150 gets each meanwhile, spread over
// the sets by a pause between gets, and count the pairs no set asked for.
constexpr int kTornReadGetters = 4;
constexpr int kTornReadGetsEach = 150;
constexpr auto kTornReadPause = std::chrono::milliseconds(20);
constexpr auto kTornReadLimit = std::chrono::seconds(120);  // only a hung call gets near it

Json::Value WorkgroupAndMsdfs(bool first) {
  Json::Value request(Json::objectValue);
  request["enable_samba"] = true;
  request["workgroup"] = first ? "WGA" : "WGB";
  request["enable_msdfs"] = first;
  return request;
}

void RunPairGetter(Clock::time_point deadline, WorkerReport& report) {
  for (int round = 0; round < kTornReadGetsEach && Clock::now() < deadline; ++round) {
    const Answer get = CallModule(1 + round % 3, "get", Json::Value());
    ++report.gets;
    if (!get.success) {
      Fail(report, "get failed with " + std::to_string(get.code));
      continue;
    }
    const Json::Value pair = WorkgroupAndMsdfs(get.data["workgroup"] == "WGA");
    if (get.data["workgroup"] != pair["workgroup"] ||
        get.data["enable_msdfs"] != pair["enable_msdfs"]) {
      if (report.torn++ == 0) {
        std::snprintf(report.firstFailure, sizeof report.firstFailure, "torn: workgroup %s, msdfs %s",
                      get.data["workgroup"].asString().c_str(),
                      get.data["enable_msdfs"].toStyledString().c_str());
      }
    }
    std::this_thread::sleep_for(kTornReadPause);
  }
}

TEST_F(LoadTest, GetsNeverSeeHalfOfASet) {
  StartServices();
  ASSERT_TRUE(Call(3, "set", WorkgroupAndMsdfs(true)).success);
  // The getters tell the setter when they are done, through shared memory.
  void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* gettersLeft = new (shared) std::atomic<int>(kTornReadGetters);
  const Clock::time_point deadline = Clock::now() + kTornReadLimit;

  std::vector<Worker> workers;
  workers.push_back(StartWorker("setter", [&](WorkerReport& report) {
    for (bool first = false; *gettersLeft > 0 && Clock::now() < deadline; first = !first) {
      const Answer set = CallModule(3, "set", WorkgroupAndMsdfs(first));
      ++report.sets;
      if (!set.success) Fail(report, "set failed with " + std::to_string(set.code));
    }
  }));
  for (int i = 0; i < kTornReadGetters; ++i) {
    workers.push_back(StartWorker("getter " + std::to_string(i), [&](WorkerReport& report) {
      RunPairGetter(deadline, report);
      --*gettersLeft;
    }));
  }

  int sets = 0;
  int gets = 0;
  int torn = 0;
  for (const Worker& worker : workers) {
    ASSERT_GT(worker.pid, 0) << worker.name;
    const WorkerReport report = Collect(worker);
    sets += report.sets;
    gets += report.gets;
    torn += report.torn;
    EXPECT_EQ(report.failures, 0) << worker.name << ": " << report.firstFailure;
    EXPECT_EQ(report.torn, 0) << worker.name << ": " << report.firstFailure;
  }
  (void)munmap(shared, sizeof(std::atomic<int>));
  EXPECT_EQ(gets, kTornReadGetters * kTornReadGetsEach) << "the getters ran out of time";
  EXPECT_GT(sets, 1) << "no set overlapped the gets";
  std::printf("torn reads: %d sets during %d gets, %d gets torn\n", sets, gets, torn);
  RecordProperty("torn_sets", sets);
  RecordProperty("torn_gets", gets);
  RecordProperty("torn", torn);
}

}  // namespace
}  // namespace zevo::test
