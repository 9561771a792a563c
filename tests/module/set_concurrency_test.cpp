// Overlapping set calls: several processes at once, each changing another
// advanced option, lose none of each other's changes and leave
// smbinfo.conf whole; a set that cannot take the lock fails cleanly.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

// Options this Samba can do, one per process (veto files need their list).
const char* const kSwitches[] = {
    "enable_msdfs",          "enable_reset_on_zero_vc", "enable_enhance_log",
    "enable_symlink",        "enable_mask",             "disable_strict_allocate",
    "enable_durable_handles", "enable_smb2_leases",     "enable_zevo_catia",
    nullptr,
};

class SetConcurrency : public SetTest {};

// Each child waits at a gate that the parent opens for all at once, then
// makes one set call through the module's table and exits with its outcome.
TEST_F(SetConcurrency, ParallelSetsFromSeveralProcessesKeepEveryChange) {
  SambaOff();  // no daemon actions: the race is about the files
  const ZEVO::APIEntry set = FindEntry(3, "set");
  ASSERT_NE(set, nullptr);
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    const bool on = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round));
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* const* key = kSwitches; *key != nullptr; ++key) {
      Json::Value request;
      request["enable_samba"] = false;
      request[*key] = on;
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        char byte;
        (void)!read(gate[0], &byte, 1);  // returns when the parent closes the gate
        ZEVO::APIRequest apiRequest(request);
        ZEVO::APIResponse apiResponse;
        set(&apiRequest, &apiResponse);
        _exit(apiResponse.AnswerCount() == 1 && apiResponse.Succeeded() ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const Section section = ParseGlobalSection(ReadFile("/etc/samba/smbinfo.conf"));
    EXPECT_TRUE(section.found && section.whole);
    EXPECT_EQ(section.entries.count("store dos attributes"), 1u) << "unknown entry lost";
    EXPECT_FALSE(FileExists("/etc/samba/smbinfo.conf.tmp"));
    const Reply got = Call(3, "get");
    ASSERT_TRUE(got.success) << got;
    for (const char* const* key = kSwitches; *key != nullptr; ++key) {
      EXPECT_EQ(got.data[*key], on) << *key;
    }
    EXPECT_EQ(got.data["enable_dirsort"], true);
  }
}

// Takes an flock on an appliance file, as another call would, and lets it
// go when it ends.
class HeldLock {
 public:
  HeldLock(const char* path, int operation) : fd_(open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, operation), 0) << path;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A get waits only while a set reads and writes the settings: a set that
// holds the set lock alone (restarting daemons at its end) does not hold it
// up, one that holds the settings lock does, until it lets go.
TEST_F(SetConcurrency, GetWaitsForTheSettingsLockOnly) {
  ASSERT_TRUE(Call(3, "get").success);  // the lock files are there
  {
    HeldLock setLock("/etc/samba/smbinfo.conf.lock", LOCK_EX);
    const Reply got = Call(3, "get");
    EXPECT_TRUE(got.success) << got;
  }
  HeldLock settings("/etc/samba/smbinfo.conf.settings.lock", LOCK_EX);
  const ZEVO::APIEntry get = FindEntry(3, "get");
  ASSERT_NE(get, nullptr);
  std::atomic<bool> answered{false};
  std::atomic<bool> succeeded{false};
  std::thread reader([&] {
    ZEVO::APIRequest request{Json::Value()};
    ZEVO::APIResponse response;
    get(&request, &response);
    succeeded = response.AnswerCount() == 1 && response.Succeeded();
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(answered) << "get read while a set held the settings";
  settings.Release();
  reader.join();
  EXPECT_TRUE(succeeded);
}

// The lock file cannot be opened: 2002 with a line of its own, and nothing
// of the call is applied.
TEST_F(SetConcurrency, UnavailableLockFailsTheCallCleanly) {
  WriteFile("/etc/samba/smbinfo.conf.lock/in-the-way", "");  // the lock path is a folder
  const FileSnapshot before = Snapshot();
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true,"workgroup":"HR","enable_msdfs":true})");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{
                ModuleLine(456, "Failed to lock /etc/samba/smbinfo.conf.lock: Is a directory")}));
  ExpectUnchanged(before);
  EXPECT_EQ(CallCount("ZEVOWorkgroupGet"), 0) << "the current settings are read under the lock";
}

// The settings lock cannot be taken: get and set fail with 2002 and a line
// of their own, and the set applies nothing.
TEST_F(SetConcurrency, UnavailableSettingsLockFailsGetAndSetCleanly) {
  WriteFile("/etc/samba/smbinfo.conf.settings.lock/in-the-way", "");
  const std::string reason = "Failed to lock /etc/samba/smbinfo.conf.settings.lock: Is a directory";
  const Reply got = Call(3, "get");
  EXPECT_EQ(got.code, 2002);
  EXPECT_EQ(LogTexts(got), (std::vector<std::string>{ModuleLine(172, reason),
                                                      ModuleLine(1145, "Request: null\n")}));
  const FileSnapshot before = Snapshot();
  const Reply set = CallJson(3, "set", R"({"enable_samba":true,"workgroup":"HR"})");
  EXPECT_EQ(set.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(set), (std::vector<std::string>{ModuleLine(458, reason)}));
  ExpectUnchanged(before);
}

// The lock is a file of its own: the options file and its readers are
// unaffected, and it stays for the next call.
TEST_F(SetConcurrency, LockFileLivesBesideTheOptionsFile) {
  SambaOff();
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false,"enable_msdfs":true})").success);
  EXPECT_TRUE(FileExists("/etc/samba/smbinfo.conf.lock"));
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false,"enable_msdfs":false})").success);
  EXPECT_EQ(Call(3, "get").data["enable_msdfs"], false);
}

}  // namespace
}  // namespace zevo::test
