// One namespace per tree: concurrent zevo-api calls on one tree all succeed
// and lose nothing, a long-lived exec sees other processes' writes at once,
// the holder ends when unused, and a killed holder never blocks the tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sandbox/sandbox_tree.h"

namespace zevo::test {
namespace {

// Advanced options this Samba can do; each concurrent worker owns one.
constexpr const char* kWorkerOptions[] = {
    "enable_msdfs",          "enable_reset_on_zero_vc", "enable_enhance_log",
    "enable_mask",           "enable_durable_handles",  "disable_strict_allocate",
    "enable_zevo_catia",     "enable_smb2_leases",
};
constexpr int kRounds = 20;

std::string SetOption(const std::string& key, bool on) {
  return std::string(R"({"enable_samba":false,")") + key + "\":" + (on ? "true" : "false") + "}";
}

// Starts ARGS in a process of its own, stdout and stderr to `output`.
pid_t StartApi(const std::vector<std::string>& args, const std::string& output) {
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  Command command;
  command.argv = args;
  command.out = Sink::Into(out);
  command.err = Sink::Into(out);
  const pid_t child = StartProcess(command);
  (void)close(out);
  return child;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

using SandboxSharingTest = SandboxTest;

TEST_F(SandboxSharingTest, EightConcurrentWritersLoseNothing) {
  // Each worker process toggles its option and reads it back, every round;
  // all start at once on a tree that has no sandbox yet.
  std::vector<pid_t> workers;
  std::vector<std::string> reports;
  for (const char* option : kWorkerOptions) {
    reports.push_back(tree_ + ".report." + option);
    const std::string report = reports.back();
    const pid_t worker = fork();
    if (worker == 0) {
      FILE* out = std::fopen(report.c_str(), "w");
      for (int round = 0; round < kRounds; ++round) {
        const bool on = round % 2 == 1;  // ends on: the last round shows in the final get
        const ProcessResult set = Call("set", SetOption(option, on));
        const ProcessResult get = Call("get");
        if (set.exitCode != 0 || get.exitCode != 0) {
          std::fprintf(out, "round %d: %s\n%s\n", round, Describe(set).c_str(),
                       Describe(get).c_str());
        } else if (Reply(get)["data"][option] != Json::Value(on)) {
          std::fprintf(out, "round %d: lost update of %s: %s\n", round, option, get.out.c_str());
        }
      }
      std::fclose(out);
      _exit(0);
    }
    workers.push_back(worker);
  }
  for (size_t i = 0; i < workers.size(); ++i) {
    EXPECT_EQ(WaitForExit(workers[i]), 0);
    EXPECT_EQ(FileText(reports[i]), "") << kWorkerOptions[i];
    (void)unlink(reports[i].c_str());
  }
  const ProcessResult get = Call("get");
  ASSERT_EQ(get.exitCode, 0) << Describe(get);
  for (const char* option : kWorkerOptions) {
    EXPECT_EQ(Reply(get)["data"][option], Json::Value(true)) << option << ": " << get.out;
  }
}

TEST_F(SandboxSharingTest, LongLivedExecSeesOtherWritesAtOnce) {
  // The shell inside reads once (its view is made), waits while another
  // process changes the op-lock setting, reads again, then sets it back.
  const std::string ready = tree_ + ".ready";
  const std::string go = tree_ + ".go";
  const std::string inside = tree_ + ".inside";
  const std::string call = std::string(ZEVO_API_PROGRAM) + " call ZEVO.Core.FileServ.SMB 3 ";
  const std::string script =
      call + "get && touch " + ready + " && while [ ! -e " + go + " ]; do sleep 0.02; done && " +
      call + "get && " + ZEVO_API_PROGRAM + " --root " + tree_ +
      " call ZEVO.Core.FileServ.SMB 3 set '{\"enable_samba\":false,\"enable_op_lock\":true}'";
  const pid_t shell =
      StartApi({ZEVO_API_PROGRAM, "--root", tree_, "exec", "--", "/bin/sh", "-c", script}, inside);
  ASSERT_TRUE(WaitFor([&] { return Exists(ready); }, 60)) << FileText(inside);

  const ProcessResult off = Call("set", R"({"enable_samba":false,"enable_op_lock":false})");
  EXPECT_EQ(off.exitCode, 0) << Describe(off);
  std::ofstream(go).put('\n');
  EXPECT_EQ(WaitForExit(shell), 0) << FileText(inside);

  // Three lines: the first get, the get after the outside set, the set.
  std::istringstream lines(FileText(inside));
  std::string first, second, set;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, set);
  EXPECT_EQ(Json::Value(true), Reply({0, first, ""})["data"]["enable_op_lock"]) << first;
  EXPECT_EQ(Json::Value(false), Reply({0, second, ""})["data"]["enable_op_lock"]) << second;
  EXPECT_EQ(set, R"({"success":true,"data":null})");
  const ProcessResult after = Call("get");
  EXPECT_EQ(Reply(after)["data"]["enable_op_lock"], Json::Value(true)) << Describe(after);
  EXPECT_NE(FileText(tree_ + "/etc/zevoinfo.conf").find("oplock_disabled=\"no\""),
            std::string::npos);
  (void)unlink(ready.c_str());
  (void)unlink(go.c_str());
  (void)unlink(inside.c_str());
}

TEST_F(SandboxSharingTest, EveryCallJoinsTheOneNamespaceWhichEndsWhenUnused) {
  // A process inside keeps the namespace; calls meanwhile, through a link to
  // the tree too, join it rather than make one of their own.
  const std::string output = tree_ + ".sleep";
  const pid_t sleeper = StartApi({ZEVO_API_PROGRAM, "--root", tree_, "exec", "--", "sleep", "60"},
                                 output);
  ASSERT_TRUE(WaitFor([&] { return ReadHolder().pid > 0; }, 60));
  const Holder holder = ReadHolder();
  ASSERT_TRUE(WaitFor([&] { return MountNamespaceOf(sleeper) == holder.mountNamespace; }, 60));

  const std::string link = tree_ + ".link";
  ASSERT_EQ(symlink(tree_.c_str(), link.c_str()), 0);
  const ProcessResult viaLink = RunProcess({ZEVO_API_PROGRAM, "--root", link, "exec", "--",
                                            "/bin/sh", "-c", "readlink /proc/self/ns/mnt"});
  (void)unlink(link.c_str());
  EXPECT_EQ(viaLink.exitCode, 0) << Describe(viaLink);
  const ProcessResult own = RunProcess({"/bin/sh", "-c", "readlink /proc/" +
                                                             std::to_string(sleeper) + "/ns/mnt"});
  EXPECT_EQ(viaLink.out, own.out);
  EXPECT_EQ(ReadHolder().pid, holder.pid);

  // A namespace copied from the tree's (as a preview makes one) still uses
  // the tree's mounts: it keeps the holder when nothing else is inside.
  const pid_t copy = StartApi({ZEVO_API_PROGRAM, "--root", tree_, "exec", "--",
                               "/usr/bin/unshare", "--mount", "sleep", "60"},
                              output + ".copy");
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string ns = MountNamespaceOf(copy);
        return !ns.empty() && ns != holder.mountNamespace && ns != MountNamespaceOf(getpid());
      },
      60));
  (void)kill(sleeper, SIGKILL);
  (void)WaitForExit(sleeper);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the holder looks every second
  EXPECT_FALSE(ProcessGone(holder.pid));

  // Once the last user ends, so do the holder and its record.
  (void)kill(copy, SIGKILL);
  (void)WaitForExit(copy);
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(holder.pid); }, 30));
  EXPECT_EQ(ReadHolder().pid, 0);
  (void)unlink(output.c_str());
  (void)unlink((output + ".copy").c_str());
}

TEST_F(SandboxSharingTest, KilledHolderNeverBlocksTheTree) {
  // A process inside keeps each holder from ending on its own meanwhile.
  const std::string output = tree_ + ".sleep";
  const auto startSleeper = [&] {
    const pid_t sleeper =
        StartApi({ZEVO_API_PROGRAM, "--root", tree_, "exec", "--", "sleep", "60"}, output);
    EXPECT_TRUE(WaitFor([&] { return MountNamespaceOf(sleeper) == ReadHolder().mountNamespace; },
                        60));
    return sleeper;
  };
  const auto killAndWait = [](pid_t pid) {
    EXPECT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(WaitFor([pid] { return ProcessGone(pid); }, 30)) << pid;
  };
  // The record as seen from inside the namespace, where the holder lives.
  const auto holderFromInside = [&] {
    const ProcessResult inside =
        Api({"exec", "--", "/bin/sh", "-c",
             "cat " + tree_ + "/.sandbox/holder; readlink /proc/self/ns/mnt"});
    EXPECT_EQ(inside.exitCode, 0) << Describe(inside);
    return inside.out;
  };

  // The holder dies and nothing is left inside: the next call starts afresh.
  const pid_t first = startSleeper();
  const Holder killed = ReadHolder();
  killAndWait(killed.pid);
  killAndWait(first);
  (void)WaitForExit(first);
  const ProcessResult afresh = Call("set", R"({"enable_samba":false,"enable_msdfs":true})");
  EXPECT_EQ(afresh.exitCode, 0) << Describe(afresh);
  const std::string fresh = holderFromInside();
  EXPECT_EQ(fresh.find(std::to_string(killed.pid) + " "), std::string::npos) << fresh;

  // The holder dies with a process left inside: the next call takes that
  // namespace over, so the tree still has one view.
  const pid_t second = startSleeper();
  const Holder orphaned = ReadHolder();
  killAndWait(orphaned.pid);
  const std::string adopted = holderFromInside();
  const ProcessResult sleeperView =
      RunProcess({"/bin/sh", "-c", "readlink /proc/" + std::to_string(second) + "/ns/mnt"});
  EXPECT_NE(adopted.find(orphaned.mountNamespace), std::string::npos) << adopted;
  EXPECT_NE(adopted.find(sleeperView.out), std::string::npos) << adopted;
  EXPECT_EQ(adopted.find(std::to_string(orphaned.pid) + " "), std::string::npos) << adopted;
  const ProcessResult get = Call("get");
  EXPECT_EQ(Reply(get)["data"]["enable_msdfs"], Json::Value(true)) << Describe(get);
  killAndWait(second);
  (void)WaitForExit(second);
  (void)unlink(output.c_str());
}

TEST_F(SandboxSharingTest, RecordNamingAnotherNamespaceIsNeverJoined) {
  // The kernel reuses the numbers of dead namespaces and pids: a stale
  // record may name a live process, or a namespace, that has nothing to do
  // with the tree. Here a namespace of the machine's own files stands in.
  const std::string output = tree_ + ".foreign";
  const pid_t foreign = StartApi({"/usr/bin/unshare", "--mount", "sleep", "60"}, output);
  ASSERT_TRUE(WaitFor([&] { return MountNamespaceOf(foreign) != MountNamespaceOf(getpid()); }, 30));
  const std::string foreignNamespace = MountNamespaceOf(foreign);
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  (void)WaitForExit(dead);

  ASSERT_EQ(mkdir((tree_ + "/.sandbox").c_str(), 0755), 0);
  struct stat treeSamba {};
  ASSERT_EQ(stat((tree_ + "/etc/samba").c_str(), &treeSamba), 0);
  const std::string expected = std::to_string(treeSamba.st_dev) + ":" +
                               std::to_string(treeSamba.st_ino) + "\n";
  for (const pid_t recorded : {foreign, dead}) {
    SCOPED_TRACE(recorded == foreign ? "a live process of another namespace" : "a dead holder");
    std::ofstream(tree_ + "/.sandbox/holder")
        << recorded << " " << foreignNamespace << "\n";
    const ProcessResult inside = Api({"exec", "--", "stat", "-c", "%d:%i", "/etc/samba"});
    EXPECT_EQ(inside.exitCode, 0) << Describe(inside);
    EXPECT_EQ(inside.out, expected);
    EXPECT_NE(ReadHolder().mountNamespace, foreignNamespace);
    KillNamespace(ReadHolder().mountNamespace, tree_);
  }
  (void)kill(foreign, SIGKILL);
  (void)WaitForExit(foreign);
  (void)unlink(output.c_str());
}

TEST_F(SandboxSharingTest, RootJoinsAnotherUsersSandboxAsItsRoot) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run the host as another user";
  }
  ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
  ASSERT_EQ(lchown(tree_.c_str(), 65534, 65534), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
  }
  const std::string output = tree_ + ".sleep";
  const pid_t user = StartApi({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups", ZEVO_API_PROGRAM, "--root", tree_, "exec", "--",
                               "sleep", "60"},
                              output);
  if (!WaitFor([&] { return ReadHolder().pid > 0 || ProcessGone(user); }, 60) ||
      ReadHolder().pid == 0) {
    (void)WaitForExit(user);
    GTEST_SKIP() << "no unprivileged user namespaces here: " << FileText(output);
  }
  // Root's own uid means nothing in that user's namespace: a set that wrote
  // as it would fail with 2002.
  const ProcessResult set = Call("set", R"({"enable_samba":false,"enable_msdfs":true})");
  EXPECT_EQ(set.exitCode, 0) << Describe(set);
  struct stat written {};
  ASSERT_EQ(stat((tree_ + "/etc/samba/smbinfo.conf").c_str(), &written), 0);
  EXPECT_EQ(written.st_uid, 65534u) << "files in the tree keep the tree's owner";
  // And another call of that user joins the same namespace and sees it.
  const ProcessResult get = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups", ZEVO_API_PROGRAM, "--root", tree_,
                                        "call", "ZEVO.Core.FileServ.SMB", "3", "get"});
  EXPECT_EQ(Reply(get)["data"]["enable_msdfs"], Json::Value(true)) << Describe(get);
  (void)kill(user, SIGKILL);
  (void)WaitForExit(user);
  (void)unlink(output.c_str());
}

}  // namespace
}  // namespace zevo::test
