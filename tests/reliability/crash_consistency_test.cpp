// Crash consistency: zevo-api set processes are killed (SIGKILL) at random
// moments while they save /etc/samba/smbinfo.conf and edit smb.conf and
// zevoinfo.conf. After every kill each file is its old version or its new
// one, whole; no other change is half made; and the same set, run again,
// succeeds and cleans up a stale temporary file of the save.
//
// Half of the kills fall at a uniformly random moment of the call's life;
// the other half are aimed at its writes: they follow the k-th file event
// (create, close after writing, rename) in the configuration folders, for a
// random k, so that they land inside the saves, where a kill is dangerous.
#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/api_process.h"
#include "tests/tree_checks/config_shape.h"
#include "tests/support/sample_tree.h"
#include "tests/tree_checks/tree_rules.h"
#include "tests/tree_checks/tree_snapshot.h"

namespace zevo::test {
namespace {

using reliability::TreeSnapshot;
using Clock = std::chrono::steady_clock;

// Kills of each kind per run; a set that ends before its kill does not count,
// and the run gives up after this many sets per kill.
constexpr int kUniformKills = 150;
constexpr int kAimedKills = 150;
constexpr int kSetsPerKillAtMost = 5;

// The files a set rewrites, relative to the tree.
constexpr const char* kWatchedFiles[] = {"etc/samba/smb.conf", "etc/samba/smbinfo.conf",
                                         "etc/zevoinfo.conf", nullptr};
// Where their writes happen: etc/samba is the tree's own folder, etc the
// upper layer of the overlay that holds zevoinfo.conf.
constexpr const char* kWatchedFolders[] = {"etc/samba", "etc", nullptr};
constexpr char kStaleSave[] = "etc/samba/smbinfo.conf.tmp";

// What the sets toggle. Each set changes at most one key of smb.conf, so
// that every file has exactly an old and a new version, and always an
// advanced option, so that every set saves smbinfo.conf.
struct Toggles {
  std::string workgroup = "WORKGROUP";  // the sample tree's
  bool winsA = true;
  bool highProtocol = true;
  bool opLocks = true;
  bool dirsort = true;
};

struct Change {
  int version;
  Json::Value request;
  std::string workgroup;  // the workgroup smb.conf must hold afterwards
};

Change NextChange(Toggles& toggles, std::mt19937& random) {
  Change change;
  change.version = 1 + static_cast<int>(random() % 3);
  Json::Value& request = change.request;
  request["enable_samba"] = false;  // the service is off and stays off
  toggles.dirsort = !toggles.dirsort;
  request["enable_dirsort"] = toggles.dirsort;
  request["enable_msdfs"] = !toggles.dirsort;
  if (random() % 2 == 0) {
    toggles.opLocks = !toggles.opLocks;
    request["enable_op_lock"] = toggles.opLocks;
  }
  switch (random() % 3) {
    case 0:
      toggles.workgroup = toggles.workgroup == "GROUPA" ? "GROUPB" : "GROUPA";
      request["workgroup"] = toggles.workgroup;
      break;
    case 1:
      toggles.winsA = !toggles.winsA;
      request["wins"] = toggles.winsA ? "10.0.0.1" : "10.0.0.2";
      break;
    default:
      toggles.highProtocol = !toggles.highProtocol;
      if (change.version == 1) {
        request["enable_smb2_and_large_mtu"] = toggles.highProtocol;
      } else if (change.version == 2) {
        request["enable_smb2"] = toggles.highProtocol;
      } else {
        request["smb_max_protocol"] = toggles.highProtocol ? 3 : 2;
      }
      break;
  }
  change.workgroup = toggles.workgroup;
  return change;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  return Json::writeString(compact, value);
}

// File events in the configuration folders of a tree.
class FileEvents {
 public:
  explicit FileEvents(const std::string& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const char* const* folder = kWatchedFolders; *folder != nullptr; ++folder) {
      (void)inotify_add_watch(fd_, (root + "/" + *folder).c_str(),
                              IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    }
  }
  ~FileEvents() { (void)close(fd_); }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  bool valid() const { return fd_ >= 0; }

  // Forgets the events so far.
  void Drain() {
    while (Read(0) > 0) {
    }
  }

  // Waits up to `timeoutMs` for events and returns how many came; 0 also
  // when `child` (a pidfd, or -1) ends first.
  int Read(int timeoutMs, int child = -1) {
    pollfd wait[2] = {{fd_, POLLIN, 0}, {child, POLLIN, 0}};
    if (poll(wait, child >= 0 ? 2 : 1, timeoutMs) <= 0 || (wait[0].revents & POLLIN) == 0) {
      return 0;
    }
    alignas(inotify_event) char buffer[16384];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    int count = 0;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      ++count;
    }
    return count;
  }

 private:
  int fd_;
};

struct Figures {
  int uniformKills = 0;      // processes that died of SIGKILL at a random moment
  int aimedKills = 0;        // ... following a file event
  int finishedFirst = 0;     // processes that were done before the kill
  int mixed = 0;             // kills after which some files were new and others old
  int insideSave = 0;        // kills that left the save's temporary file
  int strayTemporaries = 0;  // hidden temporary files of the system library left behind
};

class CrashConsistencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    root_ = CopySampleTree(&error);
    ASSERT_FALSE(root_.empty()) << error;
    ASSERT_TRUE(UsePlaceholderDaemons(root_, &error)) << error;
    // No tree is mounted in this process: the copy is written directly.
    FILE* state = std::fopen((root_ + "/var/lib/zevo/service-state/samba").c_str(), "w");
    ASSERT_NE(state, nullptr);
    std::fputs("disabled\n", state);
    std::fclose(state);
  }

  void TearDown() override {
    std::string error;
    if (!root_.empty()) {
      EXPECT_TRUE(RemoveTree(root_, &error)) << error;
    }
  }

  // Runs a set to its end; it must succeed.
  void Complete(const Change& change) {
    const reliability::ApiResult result =
        reliability::RunApiCall(root_, change.version, "set", Compact(change.request));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  std::string root_;
};

TEST_F(CrashConsistencyTest, KilledSetsLeaveEveryFileOldOrNewAndTheNextSetSucceeds) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Toggles toggles;
  FileEvents events(root_);
  ASSERT_TRUE(events.valid());

  // Calibration: how long a set lives and how many file events it makes.
  std::vector<double> durations;
  int eventsPerCall = 1;
  for (int i = 0; i < 5; ++i) {
    const Change change = NextChange(toggles, random);
    events.Drain();
    const auto start = Clock::now();
    Complete(change);
    durations.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    int seen = 0;
    for (int got; (got = events.Read(0)) > 0;) seen += got;
    eventsPerCall = std::max(eventsPerCall, seen);
  }
  std::sort(durations.begin(), durations.end());
  const double lifetime = durations[durations.size() / 2];

  Figures figures;
  const int attempts = kSetsPerKillAtMost * (kUniformKills + kAimedKills);
  for (int round = 0; round < attempts && (figures.uniformKills < kUniformKills ||
                                           figures.aimedKills < kAimedKills);
       ++round) {
    const bool aimed = figures.uniformKills >= kUniformKills;
    const Change change = NextChange(toggles, random);
    SCOPED_TRACE("round " + std::to_string(round) + (aimed ? " (aimed)" : " (uniform)") +
                 ", version " + std::to_string(change.version) + ", " + Compact(change.request));
    const TreeSnapshot before = reliability::ReadTree(root_);

    events.Drain();
    const pid_t child =
        reliability::StartApiCall(root_, change.version, "set", Compact(change.request));
    ASSERT_GT(child, 0);
    if (aimed) {
      // Readable once the child has ended.
      const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
      const int target = 1 + static_cast<int>(random() % eventsPerCall);
      for (int seen = 0; seen < target;) {
        const int got = events.Read(10000, ended);
        if (got == 0) break;  // the call is over
        seen += got;
      }
      if (ended >= 0) (void)close(ended);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(
          static_cast<long>(std::uniform_real_distribution<double>(0, 1.5 * lifetime)(random))));
    }
    (void)kill(child, SIGKILL);
    const int exitCode = test::WaitForExit(child);
    ASSERT_TRUE(exitCode == 128 + SIGKILL || exitCode == 0) << "exit code " << exitCode;
    (exitCode == 0 ? figures.finishedFirst : aimed ? figures.aimedKills : figures.uniformKills)++;

    // Straight after the kill: only changes a set may make, each file whole.
    const TreeSnapshot killed = reliability::ReadTree(root_);
    reliability::ChangeRules afterKill;
    afterKill.allowStrayTemporaries = true;
    EXPECT_EQ(reliability::ChangeFaults(before, killed, afterKill), std::vector<std::string>());
    if (killed.count(kStaleSave) != 0) ++figures.insideSave;

    // The same set again succeeds and takes every file to its new version.
    Complete(change);
    const TreeSnapshot after = reliability::ReadTree(root_);
    EXPECT_EQ(after.count(kStaleSave), 0u) << "the stale temporary file of the save was left";
    int newFiles = 0;
    int oldFiles = 0;
    for (const char* const* file = kWatchedFiles; *file != nullptr; ++file) {
      const std::string& now = killed.at(*file).content;
      const std::string& old = before.at(*file).content;
      const std::string& fresh = after.at(*file).content;
      EXPECT_TRUE(now == old || now == fresh) << *file << " is neither its old nor its new version";
      if (old != fresh) (now == fresh ? newFiles : oldFiles)++;
    }
    if (newFiles > 0 && oldFiles > 0) ++figures.mixed;
    const auto entries = reliability::SectionEntries(after.at("etc/samba/smb.conf").content,
                                                     "global");
    const auto workgroup = std::find_if(entries.begin(), entries.end(),
                                        [](const auto& entry) { return entry.first == "workgroup"; });
    ASSERT_NE(workgroup, entries.end());
    EXPECT_EQ(workgroup->second, change.workgroup);
    if (HasFailure()) break;
  }

  for (const auto& [path, entry] : reliability::ReadTree(root_)) {
    if (reliability::IsTemporaryName(path)) ++figures.strayTemporaries;
  }
  std::printf(
      "crash consistency: %d sets killed (%d at a random moment, %d aimed at their writes), %d "
      "more done before their kill; %d kills inside the save of smbinfo.conf, %d between the "
      "files of one set; %d hidden temporary files of the system library left behind; every "
      "file old or new, every next set succeeded\n",
      figures.uniformKills + figures.aimedKills, figures.uniformKills, figures.aimedKills,
      figures.finishedFirst, figures.insideSave, figures.mixed, figures.strayTemporaries);
  RecordProperty("kills", figures.uniformKills + figures.aimedKills);
  if (HasFailure()) return;  // the rounds stopped at the first fault
  EXPECT_EQ(figures.uniformKills, kUniformKills) << "too few sets lived long enough to be killed";
  EXPECT_EQ(figures.aimedKills, kAimedKills) << "too few sets lived long enough to be killed";
}

}  // namespace
}  // namespace zevo::test
