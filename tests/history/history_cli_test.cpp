// zevo-api call records set and clean_cache calls in the tree's history,
// and no fault of the history ever fails a call or changes its settings:
// always on a fresh copy of the sample tree, never the machine's files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <string>
#include <vector>

#include "dispatch/reply_line.h"
#include "dispatch/strict_json.h"
#include "history/history_database.h"
#include "tests/harness/sample_tree_test.h"
#include "tests/support/file_text.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/process.h"
#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

const std::string kHost = ZEVO_API_PROGRAM;
const std::string kApi = "ZEVO.Core.FileServ.SMB";

std::string SetWorkgroup(const std::string& workgroup) {
  // The service off: nothing to restart, so every call is quick and whole.
  return R"({"enable_samba":false,"workgroup":")" + workgroup + R"("})";
}

class HistoryCliTest : public SampleTreeTest {
 protected:
  void SetUp() override {
    SampleTreeTest::SetUp();
    database_ = tree_ + "/var/lib/zevo/admin-history.sqlite";
  }

  std::vector<std::string> CallArgs(const std::string& method, const std::string& params) const {
    std::vector<std::string> argv{kHost, "--root", tree_, "--log-stderr", "call", kApi, "3", method};
    if (!params.empty()) argv.push_back(params);
    return argv;
  }
  ProcessResult Call(const std::string& method, const std::string& params = "") const {
    return RunProcess(CallArgs(method, params));
  }
  // A call inside the tree's sandbox after `prepare` (a shell command) ran.
  // `prepare` runs in a mount namespace of this call alone, copied from the
  // tree's shared one, so that a remount it makes ends with the call.
  ProcessResult CallAfter(const std::string& prepare, const std::string& params) const {
    return RunProcess({kHost, "--root", tree_, "exec", "--", "/usr/bin/unshare", "--mount",
                       "--propagation", "private", "/bin/sh", "-c",
                       prepare + " && exec \"$0\" --log-stderr call " + kApi + " 3 set \"$1\"",
                       kHost, params});
  }
  std::string Workgroup() const {
    const ProcessResult get = Call("get");
    Json::Value reply;
    std::string error;
    EXPECT_TRUE(dispatch::ParseStrictJson(get.out, &reply, &error)) << get.out << get.err;
    return reply["data"]["workgroup"].asString();
  }
  std::vector<history::Entry> Entries() const {
    std::string error;
    auto database = history::Database::Open(database_, &error);
    EXPECT_NE(database, nullptr) << error;
    std::vector<history::Entry> entries;
    if (database != nullptr) {
      EXPECT_TRUE(database->List(2000, 0, &entries, &error)) << error;
    }
    return entries;
  }

  std::string database_;
};

std::string UnixUser() {
  const struct passwd* account = getpwuid(getuid());
  return account != nullptr ? account->pw_name : "";
}

TEST_F(HistoryCliTest, SetsAndCleanCacheAreRecordedWithTheUnixUserAndGetsAreNot) {
  ASSERT_EQ(Call("set", SetWorkgroup("TEAM")).exitCode, 0);
  ASSERT_EQ(Call("get").exitCode, 0);
  const ProcessResult refused = Call("set", R"({"enable_samba":false,"workgroup":""})");
  ASSERT_EQ(refused.exitCode, 1) << refused.out;
  // Answered either way (the service stand-in may fail to pause what does
  // not run); recorded either way.
  const ProcessResult cleaning = Call("clean_cache");
  ASSERT_TRUE(cleaning.exitCode == 0 || cleaning.exitCode == 1) << cleaning.err;

  const std::vector<history::Entry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  const history::Entry& set = entries[2];
  EXPECT_EQ(set.user, UnixUser());
  EXPECT_EQ(set.api, kApi);
  EXPECT_EQ(set.version, 3);
  EXPECT_EQ(set.method, "set");
  EXPECT_EQ(set.request["workgroup"], "TEAM");
  EXPECT_EQ(set.reply["success"], true);
  EXPECT_EQ(set.before["workgroup"], "WORKGROUP");
  EXPECT_EQ(set.before["enable_samba"], true);
  EXPECT_EQ(set.after["workgroup"], "TEAM");
  EXPECT_EQ(set.after["enable_samba"], false);

  const history::Entry& refusedEntry = entries[1];
  EXPECT_EQ(refusedEntry.reply["error"]["code"], 2001);
  EXPECT_EQ(refusedEntry.before, refusedEntry.after);

  const history::Entry& clean = entries[0];
  EXPECT_EQ(clean.method, "clean_cache");
  EXPECT_TRUE(clean.request.isNull());
  EXPECT_TRUE(clean.before.isNull());
  EXPECT_TRUE(clean.after.isNull());
}

TEST_F(HistoryCliTest, CallsAtOnceNeverInterleaveTheirEntries) {
  // Six calls at once inside one sandbox (two sandboxes over one tree
  // cannot be mounted at the same moment).
  const ProcessResult calls = RunProcess(
      {kHost, "--root", tree_, "exec", "--", "/bin/sh", "-c",
       "for i in 0 1 2 3 4 5; do \"$0\" call " + kApi +
           " 3 set \"{\\\"enable_samba\\\":false,\\\"workgroup\\\":\\\"WG$i\\\"}\" || echo failed & done; wait",
       kHost});
  EXPECT_EQ(calls.out.find("failed"), std::string::npos) << calls.out << calls.err;
  const std::vector<history::Entry> entries = Entries();
  ASSERT_EQ(entries.size(), 6u);
  // Newest first: each entry's "before" is the "after" of the one before it.
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    EXPECT_EQ(entries[i].before, entries[i + 1].after) << "entries " << entries[i + 1].id
                                                       << " and " << entries[i].id;
    EXPECT_EQ(entries[i].after["workgroup"], entries[i].request["workgroup"]);
  }
  EXPECT_EQ(Workgroup(), entries[0].request["workgroup"].asString());
}

// Each fault leaves the call answering as without history, its setting
// applied, the cause on the system log once, and the database file as it
// was.
TEST_F(HistoryCliTest, AFaultyHistoryNeverFailsOrChangesACall) {
  const struct {
    const char* fault;
    const char* prepare;  // shell command run in the sandbox before the call
    const char* cause;    // in the system-log line
  } cases[] = {
      {"corrupt file", "printf 'garbage!' | dd of=/var/lib/zevo/admin-history.sqlite conv=notrunc"
                       " status=none",
       "corrupt"},
      {"read-only folder", "mount -o remount,bind,ro /var/lib/zevo", "cannot be written"},
      {"newer schema", "true", "newer"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(Call("set", SetWorkgroup("BEFORE" + std::to_string(round))).exitCode, 0);
    if (std::string(c.fault) == "newer schema") {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=9", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string workgroup = "FAULT" + std::to_string(round++);
    const ProcessResult call = CallAfter(c.prepare, SetWorkgroup(workgroup));
    EXPECT_EQ(call.exitCode, 0) << call.err;
    EXPECT_EQ(call.out, "{\"success\":true,\"data\":null}\n");
    EXPECT_NE(call.err.find("history unavailable"), std::string::npos) << call.err;
    EXPECT_NE(call.err.find(c.cause), std::string::npos) << call.err;
    EXPECT_EQ(call.err.find("history unavailable"), call.err.rfind("history unavailable"))
        << "logged more than once: " << call.err;
    EXPECT_EQ(Workgroup(), workgroup);
    // Start the next case from a fresh history.
    (void)unlink(database_.c_str());
    (void)unlink((database_ + "-wal").c_str());
    (void)unlink((database_ + "-shm").c_str());
  }
}

TEST_F(HistoryCliTest, ALockedDatabaseCostsAShortWaitNotTheCall) {
  ASSERT_EQ(Call("set", SetWorkgroup("FIRST")).exitCode, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const ProcessResult call = Call("set", SetWorkgroup("LOCKED"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(call.exitCode, 0) << call.err;
  EXPECT_NE(call.err.find("locked"), std::string::npos) << call.err;
  EXPECT_EQ(Workgroup(), "LOCKED");
  EXPECT_EQ(Entries().size(), 1u);
}

// Starts zevo-api, kills it with SIGKILL after `delayUs` unless it ended
// before, and returns what it had printed by then.
std::string KillDuring(const std::vector<std::string>& argv, long delayUs) {
  Command command;
  command.argv = argv;
  command.err = Sink::Discard();
  command.timeLimit = std::chrono::microseconds(delayUs);
  return RunProcess(command).out;
}

TEST_F(HistoryCliTest, SigkillDuringASetKeepsEveryAnsweredEntry) {
  std::vector<std::string> answered;
  for (int i = 0; i < 24; ++i) {
    const std::string workgroup = "KILL" + std::to_string(i);
    // From before the sandbox is up to after the reply: 0 to 40 ms.
    const std::string printed = KillDuring(CallArgs("set", SetWorkgroup(workgroup)), i * 1700L);
    if (!printed.empty()) answered.push_back(workgroup);

    std::string error;
    auto database = history::Database::Open(database_, &error);
    ASSERT_NE(database, nullptr) << "after kill " << i << ": " << error;
    std::vector<history::Entry> entries;
    ASSERT_TRUE(database->List(2000, 0, &entries, &error)) << error;
    for (const std::string& expected : answered) {
      bool found = false;
      for (const history::Entry& entry : entries) {
        found = found || entry.request["workgroup"] == expected;
      }
      EXPECT_TRUE(found) << expected << " answered but has no entry (after kill " << i << ")";
    }
  }
  // The calls after the kills are recorded as ever.
  ASSERT_EQ(Call("set", SetWorkgroup("AFTER")).exitCode, 0);
  EXPECT_EQ(Entries().front().request["workgroup"], "AFTER");
  EXPECT_EQ(Workgroup(), "AFTER");
}

// A set killed after its writes, while it waits for a daemon, is its
// caller's change: the next call finishes its entry, marked as not
// answered, instead of recording the files it left as a change made
// outside the server.
TEST_F(HistoryCliTest, ASetKilledAfterItsWritesIsItsCallersEntryNotAnOutsideChange) {
  ASSERT_EQ(Call("set", R"({"enable_samba":true,"enable_dirsort":true})").exitCode, 0);
  // nmbd's restart now waits for an answer that never comes (20 s).
  const std::string control = tree_ + "/usr/zevo/etc/zevoservice.d/nmbd.cfg";
  const std::string placeholder = FileText(control);
  std::ofstream(control, std::ios::app) << "ready = /bin/false\n";
  Command command;
  command.argv = CallArgs("set", R"({"enable_samba":true,"workgroup":"KILLED"})");
  command.err = Sink::Discard();
  const pid_t pid = StartProcess(command);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (FileText(tree_ + "/etc/samba/smb.conf").find("workgroup = KILLED") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(10 * 1000);
  }
  ASSERT_NE(FileText(tree_ + "/etc/samba/smb.conf").find("workgroup = KILLED"), std::string::npos);
  kill(pid, SIGKILL);
  (void)WaitForExit(pid);
  std::ofstream(control, std::ios::trunc) << placeholder;

  // A set that acts on no daemon: the killed one may have left some stopped.
  const ProcessResult after = Call("set", R"({"enable_samba":true})");
  ASSERT_EQ(after.exitCode, 0) << after.out << after.err;
  const std::vector<history::Entry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  const history::Entry& killed = entries[1];
  EXPECT_EQ(killed.method, "set");
  EXPECT_EQ(killed.user, UnixUser());
  EXPECT_EQ(killed.request["workgroup"], "KILLED");
  EXPECT_EQ(killed.reply["success"], false);
  EXPECT_EQ(killed.reply["error"]["reason"], "not answered");
  EXPECT_FALSE(killed.callId.empty());
  EXPECT_EQ(killed.before["workgroup"], "WORKGROUP");
  EXPECT_EQ(killed.after["workgroup"], "KILLED");
  EXPECT_EQ(entries[0].before["workgroup"], "KILLED");
}

// A hand edit that lands while a set runs, before its write, during it (in
// a file the set does not write) or after it (while it waits for a
// daemon), is recorded as a change made outside, with its diff, instead of
// being taken into the known state with the set.
TEST_F(HistoryCliTest, AnEditDuringASetIsRecordedAsMadeOutside) {
  const struct {
    const char* window;
    const char* serviceBefore;  // enable_samba set first
    const char* heldLock;       // what keeps the set in that window while held
  } cases[] = {
      {"before the set's write", "true", "/etc/samba/smbinfo.conf.lock"},
      // Off: the set starts Samba while it holds the settings.
      {"during the set's writes", "false", "/var/lib/zevo/service-state/samba.lock"},
      // On: the set reloads Samba once it has let the settings go.
      {"after the set's write", "true", "/var/lib/zevo/service-state/samba.lock"},
  };
  // From stopped, so that the first case's set starts Samba.
  ASSERT_EQ(Call("set", R"({"enable_samba":false})").exitCode, 0);
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string before = std::string(R"({"enable_samba":)") + c.serviceBefore + "}";
    ASSERT_EQ(Call("set", before).exitCode, 0);
    const std::string lockPath = tree_ + c.heldLock;
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    Command command;
    command.argv = CallArgs(
        "set", std::string(R"({"enable_samba":true,"enable_dirsort":)") +
                   (round % 2 == 0 ? "true" : "false") + "}");
    const std::string errPath = tree_ + "/call.err";
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    command.err = Sink::Into(err);
    const pid_t pid = StartProcess(command);
    close(err);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(AwaitWaiter(lockPath)) << "the set never waited at " << c.heldLock;
    const std::string byHand = "BYHAND" + std::to_string(round++);
    const std::string conf = tree_ + "/etc/samba/smb.conf";
    std::string text = FileText(conf);
    const size_t at = text.find("workgroup = ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at) - at, "workgroup = " + byHand);
    std::ofstream(conf, std::ios::trunc) << text;
    close(lock);
    // Answered either way (a placeholder winbindd may not run to reload).
    EXPECT_NE(WaitForExit(pid, std::chrono::seconds(60)), -1) << FileText(errPath);

    ASSERT_EQ(Call("set", R"({"enable_samba":true})").exitCode, 0);  // the next look
    bool recorded = false;
    for (const history::Entry& entry : Entries()) {
      const bool outside = entry.method == history::kOutsideChange;
      recorded = recorded || (outside && dispatch::CompactJson(entry.files).find(
                                             "+   workgroup = " + byHand) != std::string::npos);
    }
    EXPECT_TRUE(recorded) << byHand << " is in no change made outside";
  }
}

}  // namespace
}  // namespace zevo::test
