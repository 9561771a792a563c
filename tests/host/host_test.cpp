// zevo-api as a process: replies, exit codes, host errors, system-log lines
// on stderr and the sandbox of --root, always on a fresh copy of the sample
// tree (never on the machine's own files).
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/file_text.h"
#include "tests/harness/sample_tree_test.h"
#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

// Starts the built host program as a child process and judges it by exit code, stdout and stderr.
// Call() builds on Host(), which adds the marker path to the environment and hands over to
// RunProcess(); the tests that run as another user go to RunProcess() directly. Exit code 0 means
// a successful reply, 1 a reply that reports failure and 2 that the host itself refused or gave
// up, while exec passes on the code of the program it ran. Effects on files are read back from the
// test's own tree_ after the child has exited.
const std::string kHost = ZEVO_API_PROGRAM;
const std::string kTestModule = ZEVO_HOST_TEST_MODULE;

// A file that does not exist reads as <missing>, which keeps it apart from an empty file when two
// readings are compared.
std::string ReadText(const std::string& path) { return FileText(path, "<missing>"); }

// The machine's own file, read only, to see that nothing changed it.
std::string MachineFile(const std::string& path) { return ReadText(path); }

class HostTest : public SampleTreeTest {
 protected:
  // The base class goes first because marker_ is built from tree_: a tree at /tmp/t gives the
  // marker /tmp/t.marker.
  void SetUp() override {
    SampleTreeTest::SetUp();
    marker_ = tree_ + ".marker";
  }
  // The marker lies beside the tree, so it needs its own removal. The result of unlink is ignored
  // because a test that never reached the marking method has no such file.
  void TearDown() override {
    SampleTreeTest::TearDown();
    (void)unlink(marker_.c_str());
  }

  // zevo-api ARGS..., with the test module's call marker set.
  ProcessResult Host(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{kHost};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {"ZEVO_HOST_TEST_MARKER=" + marker_});
  }
  // A call of the test module on the tree.
  ProcessResult Call(const std::vector<std::string>& callArgs) const {
    // The global options go before the command; callArgs supplies API, VERSION, METHOD and, if
    // wanted, PARAMS_JSON.
    std::vector<std::string> args{"--root", tree_, "--module", kTestModule, "call"};
    args.insert(args.end(), callArgs.begin(), callArgs.end());
    return Host(args);
  }
  // Tells only whether the file exists. Nothing clears it within a test, so checks that the module
  // was not called must come before the first call that marks.
  bool ModuleWasCalled() const { return access(marker_.c_str(), F_OK) == 0; }

  std::string marker_;  // outside the tree: the host's bad calls must not touch it
};

std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\nstdout: " + result.out +
         "\nstderr: " + result.err;
}

// Compares whole listings, so the order of the rows and the final newline count as well as the
// names. None of the listings uses --root.
TEST_F(HostTest, ListPrintsTheRowsOfTheTable) {
  const ProcessResult result = Host({"--module", kTestModule, "list"});
  EXPECT_EQ(result.exitCode, 0) << Describe(result);
  EXPECT_EQ(result.out,
            "ZEVO.Test.Host 1 echo\nZEVO.Test.Host 1 fail\nZEVO.Test.Host 1 silent\n"
            "ZEVO.Test.Host 1 twice\nZEVO.Test.Host 1 throw\nZEVO.Test.Host 1 log\n"
            "ZEVO.Test.Host 1 read\nZEVO.Test.Host 1 write\nZEVO.Test.Host 1 mark\n");

  // The built-in default is the modules of the profiles: the SMB settings'
  // and the shared folders'.
  const ProcessResult defaults = Host({"list"});
  EXPECT_EQ(defaults.exitCode, 0) << Describe(defaults);
  std::istringstream rows(defaults.out);
  // rfind with position 0 is a starts-with test. The space at the end of each prefix matters:
  // without it, the SMB prefix would also accept the SMBShare rows and any other API whose name
  // begins that way.
  for (std::string row; std::getline(rows, row);) {
    EXPECT_TRUE(row.rfind("ZEVO.Core.FileServ.SMB ", 0) == 0 ||
                row.rfind("ZEVO.Core.FileServ.SMBShare ", 0) == 0)
        << row;
  }
  const ProcessResult smb = Host({"--module", ZEVO_MODULE_PATH, "list"});
  EXPECT_EQ(smb.exitCode, 0) << Describe(smb);
  // The module's listing is searched for as one piece, so its rows must stand together and in the
  // same order within the default listing.
  EXPECT_NE(defaults.out.find(smb.out), std::string::npos) << defaults.out;
  EXPECT_NE(defaults.out.find("ZEVO.Core.FileServ.SMBShare 1 remove\n"), std::string::npos)
      << defaults.out;

  // Modules named together: every one's rows, in the order named, and a
  // call finds the module that serves its API.
  const ProcessResult both = Host({"--module", kTestModule, "--module", ZEVO_MODULE_PATH, "list"});
  EXPECT_EQ(both.exitCode, 0) << Describe(both);
  EXPECT_EQ(both.out, result.out + smb.out) << both.out;
  // The test module is named second here, so the call succeeds only if the search goes on past a
  // module that has no matching row.
  const ProcessResult call = Host({"--root", tree_, "--module", ZEVO_MODULE_PATH, "--module",
                                   kTestModule, "call", "ZEVO.Test.Host", "1", "echo", "{}"});
  EXPECT_EQ(call.exitCode, 0) << Describe(call);
}

TEST_F(HostTest, CallPrintsOneLineOfCompactJson) {
  struct Case {
    std::vector<std::string> call;
    int exitCode;
    std::string out;
  };
  const Case cases[] = {
      {{"ZEVO.Test.Host", "1", "echo", R"({ "b": [1, 2], "a": "x" })"}, 0,
       R"({"success":true,"data":{"a":"x","b":[1,2]}})"},
      // Without PARAMS_JSON the module's GetParam gets its default.
      {{"ZEVO.Test.Host", "1", "echo"}, 0, R"({"success":true,"data":"absent"})"},
      {{"ZEVO.Test.Host", "1", "echo", "\"caf\xc3\xa9\""}, 0,
       "{\"success\":true,\"data\":\"caf\xc3\xa9\"}"},
      {{"ZEVO.Test.Host", "1", "fail", R"({"code":2001})"}, 1,
       R"({"success":false,"error":{"code":2001}})"},
      {{"ZEVO.Test.Host", "1", "fail", R"({"code":2002})"}, 1,
       R"({"success":false,"error":{"code":2002}})"},
  };
  // The last argument labels a failing case: the parameters where there are any, otherwise the
  // method name.
  for (const Case& c : cases) {
    const ProcessResult result = Call(c.call);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.call.back() << "\n" << Describe(result);
    EXPECT_EQ(result.out, c.out + "\n") << c.call.back();
    EXPECT_EQ(result.err, "") << c.call.back();
  }
}

// The calls name the method mark, which would leave the marker file if the module were entered, so
// a refusal that came too late would show even with the right exit code.
TEST_F(HostTest, HostErrorsExitTwoWithoutCallingTheModule) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of stderr
  };
  const std::string root = tree_;
  // The cases run from lookup through parsing, loading and the choice of root to the command line
  // itself. The expected messages are fragments, since stderr may hold more around them.
  const Case cases[] = {
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "2", "mark"},
       "no row of the module serves ZEVO.Test.Host version 2 method mark"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Other", "1", "mark"}, "no row"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark", "{bad"},
       "PARAMS_JSON is not valid JSON"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark", "{} {}"},
       "PARAMS_JSON is not valid JSON"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark",
        R"({"a":1,"a":2})"},
       "PARAMS_JSON is not valid JSON"},
      // The JSON library skips these; the strict reader never does.
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark",
        R"({"a":1 /*c*/})"},
       "a comment is not JSON"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark",
        "{\"a\":1 //c\n}"},
       "a comment is not JSON"},
      {{"--root", root, "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark",
        "\xEF\xBB\xBF{}"},
       "a byte-order mark is not JSON"},
      {{"--root", root, "--module", root + "/no-such-module.so", "call", "ZEVO.Test.Host", "1",
        "mark"},
       "cannot load the module: " + root + "/no-such-module.so"},
      {{"--root", root, "--module", ZEVO_LIBRARY_WITHOUT_TABLE, "call", "ZEVO.Test.Host", "1",
        "mark"},
       "the module has no API table"},
      {{"--root", root, "--module", ZEVO_HOST_TEST_MODULE_INCOMPLETE, "call", "ZEVO.Test.Host",
        "1", "mark"},
       "row 10 of the module's table lacks"},
      {{"--root", root + "/missing", "--module", kTestModule, "call", "ZEVO.Test.Host", "1",
        "mark"},
       "does not exist"},
      {{"--root", "/etc", "--module", kTestModule, "call", "ZEVO.Test.Host", "1", "mark"},
       "lies under /etc"},
      {{"--root", "/etc", "--module", kTestModule, "list"}, "lies under /etc"},
      {{"--module", kTestModule, "call", "ZEVO.Test.Host", "one", "mark"}, "VERSION"},
      {{"--module", kTestModule, "call", "ZEVO.Test.Host"}, "required"},
      {{"--module", kTestModule}, "subcommand is required"},
      {{"--module", kTestModule, "exec", "--", "/bin/true"}, "exec needs --root"},
      // Two modules may not serve one row: which would answer is no guess.
      {{"--root", root, "--module", kTestModule, "--module", kTestModule, "call",
        "ZEVO.Test.Host", "1", "mark"},
       "two modules serve ZEVO.Test.Host 1 echo (module " + kTestModule + ")"},
  };
  // The marker is checked in every round, so the first case that reaches the module is named by
  // its message. Later rounds would then fail too, because the marker stays.
  for (const Case& c : cases) {
    const ProcessResult result = Host(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message << "\n" << Describe(result);
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << Describe(result);
    EXPECT_FALSE(ModuleWasCalled()) << c.message;
  }
  // The same call with good input does reach the module.
  EXPECT_EQ(Call({"ZEVO.Test.Host", "1", "mark", "{}"}).exitCode, 0);
  // Gives the checks above their worth: if the marker were never written at all, each of them
  // would pass for the wrong reason. It has to come last, as the marker then exists for the rest
  // of the test.
  EXPECT_TRUE(ModuleWasCalled());
}

// These calls do enter the module, yet end with 2 and not with the 1 of a reported failure. Stdout
// must stay empty even for twice, so no reply may be printed before the host knows that there was
// exactly one.
TEST_F(HostTest, ModuleThatDoesNotAnswerOnceIsAHostError) {
  struct Case {
    const char* method;
    const char* message;
  };
  const Case cases[] = {
      {"silent", "the module answered 0 times instead of once"},
      {"twice", "the module answered 2 times instead of once"},
      {"throw", "the module threw an exception: thrown by the module"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Call({"ZEVO.Test.Host", "1", c.method});
    EXPECT_EQ(result.exitCode, 2) << c.method << "\n" << Describe(result);
    EXPECT_EQ(result.out, "") << c.method;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << Describe(result);
  }
}

TEST_F(HostTest, LogStderrCopiesTheModulesSystemLogLines) {
  // The same call without the option is the baseline: the line is logged either way, but stderr
  // stays empty.
  const ProcessResult quiet = Call({"ZEVO.Test.Host", "1", "log"});
  EXPECT_EQ(quiet.exitCode, 0) << Describe(quiet);
  EXPECT_EQ(quiet.err, "");

  const ProcessResult loud = Host({"--root", tree_, "--module", kTestModule, "--log-stderr",
                                   "call", "ZEVO.Test.Host", "1", "log"});
  EXPECT_EQ(loud.exitCode, 0) << Describe(loud);
  EXPECT_EQ(loud.out, "{\"success\":true,\"data\":null}\n");
  const std::string ending = "ZEVO.Test.Host:42 logged line\n";
  // Has to stop the test on failure: with a shorter stderr the unsigned subtraction below would
  // wrap round and substr would throw instead of giving a readable message.
  ASSERT_GE(loud.err.size(), ending.size()) << Describe(loud);
  // Only the end of the line is fixed here; whatever the log puts before it is left open.
  EXPECT_EQ(loud.err.substr(loud.err.size() - ending.size()), ending) << loud.err;
  // The first newline being the last character proves that there is exactly one line.
  EXPECT_EQ(loud.err.find('\n'), loud.err.size() - 1) << "one line: " << loud.err;
}

TEST_F(HostTest, GlobalOptionsMeanTheSameAfterTheCommand) {
  // The reference run, with all options before the command. The cases below give the same options
  // and arguments in other places.
  const ProcessResult before = Host({"--root", tree_, "--module", kTestModule, "--log-stderr",
                                     "call", "ZEVO.Test.Host", "1", "log"});
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"all after", {"call", "--root", tree_, "--module", kTestModule, "--log-stderr",
                     "ZEVO.Test.Host", "1", "log"}},
      {"after the arguments", {"call", "ZEVO.Test.Host", "1", "log", "--log-stderr", "--root",
                               tree_, "--module", kTestModule}},
      {"some before, some after", {"--root", tree_, "call", "--log-stderr", "ZEVO.Test.Host",
                                   "1", "log", "--module", kTestModule}},
  };
  // Stops here if the reference failed, since matching a broken run would prove nothing.
  ASSERT_EQ(before.exitCode, 0) << Describe(before);
  const std::string ending = "ZEVO.Test.Host:42 logged line\n";
  for (const Case& c : cases) {
    const ProcessResult after = Host(c.args);
    EXPECT_EQ(after.exitCode, 0) << c.name << "\n" << Describe(after);
    EXPECT_EQ(after.out, before.out) << c.name;
    // Stdout must equal the reference, but stderr is only searched for the end of the log line,
    // because the text before it is not compared between runs.
    EXPECT_NE(after.err.find(ending), std::string::npos) << c.name << ": " << after.err;
  }
  // Options after the program of exec are the program's own.
  const ProcessResult exec =
      Host({"--root", tree_, "exec", "--", "/bin/echo", "--log-stderr", "--root", "x"});
  EXPECT_EQ(exec.exitCode, 0) << Describe(exec);
  // echo prints its arguments as it got them, so an option taken by the host would be missing from
  // this line.
  EXPECT_EQ(exec.out, "--log-stderr --root x\n");
}

TEST_F(HostTest, RootRunsTheCallOnTheTreeAndNothingElse) {
  // Both files are read before the first call, to be compared again after the writes. A machine
  // without one of them gives <missing> both times, which still matches.
  const std::string machineInfo = MachineFile("/etc/zevoinfo.conf");
  const std::string machineShadow = MachineFile("/etc/shadow");

  // The module is given the plain absolute path, and the answer must be the text of the file below
  // tree_, so the test fails if the call sees the machine's file with other content.
  for (const char* path : {"/etc/samba/smb.conf", "/etc/zevoinfo.conf", "/etc/shadow",
                           "/usr/zevo/etc/zevoservice.d/samba.cfg",
                           "/var/lib/zevo/service-state/samba"}) {
    const ProcessResult read =
        Call({"ZEVO.Test.Host", "1", "read", std::string(R"({"path":")") + path + "\"}"});
    EXPECT_EQ(read.exitCode, 0) << Describe(read);
    // The file's text becomes a JSON string and is compared with the parsed reply, so escaped
    // newlines and quotes need no handling here.
    Json::Value expected = ReadText(tree_ + path);
    Json::Value reply;
    std::istringstream(read.out) >> reply;
    EXPECT_EQ(reply["data"], expected) << path;
  }

  // Covers writes below /etc, /var/log, /run and /var/cache, both to files the reads above used
  // and to new names made up for the test.
  for (const char* path : {"/etc/zevoinfo.conf", "/etc/shadow", "/var/log/samba/log.test",
                           "/run/samba/test.pid", "/var/cache/samba/test.tdb"}) {
    const ProcessResult write = Call({"ZEVO.Test.Host", "1", "write",
                                      std::string(R"({"path":")") + path + R"(","text":"new"})"});
    EXPECT_EQ(write.exitCode, 0) << path << "\n" << Describe(write);
    // Read from outside after the host has ended: the write must have landed in the tree itself,
    // not in a layer that vanishes with the sandbox.
    EXPECT_EQ(ReadText(tree_ + path), "new") << path;
  }
  EXPECT_EQ(MachineFile("/etc/zevoinfo.conf"), machineInfo);
  EXPECT_EQ(MachineFile("/etc/shadow"), machineShadow);
  // The two test files must not exist on the machine at all, so a leftover with one of these names
  // would fail the test.
  EXPECT_EQ(MachineFile("/var/log/samba/log.test"), "<missing>");
  EXPECT_EQ(MachineFile("/run/samba/test.pid"), "<missing>");
}

TEST_F(HostTest, ExecRunsCommandsInsideOneSandbox) {
  // Several calls and a shell in one namespace; the calls need no --root.
  const std::string script =
      "cat /etc/samba/smbinfo.conf && echo from-exec > /run/samba/exec.txt && " + kHost +
      " --module " + kTestModule + R"( call ZEVO.Test.Host 1 read '{"path":"/run/samba/exec.txt"}')";
  // The shell writes the file and the inner host reads it back under the same path, so the two
  // share one view of /run. The && chain stops at the first failure, whose exit code then reaches
  // the test.
  const ProcessResult result = Host({"--root", tree_, "exec", "--", "/bin/sh", "-c", script});
  EXPECT_EQ(result.exitCode, 0) << Describe(result);
  // stdout holds the output of cat followed by the inner host's reply. The newline that echo added
  // appears in that reply as an escaped \n, followed by the real one that ends the line.
  EXPECT_EQ(result.out, ReadText(tree_ + "/etc/samba/smbinfo.conf") +
                            "{\"success\":true,\"data\":\"from-exec\\n\"}\n");
  EXPECT_EQ(ReadText(tree_ + "/run/samba/exec.txt"), "from-exec\n");
  EXPECT_EQ(MachineFile("/run/samba/exec.txt"), "<missing>");

  // Leaves out the -- on purpose or not, the command works both ways here. The 7 shows that the
  // program's own exit code comes through unchanged.
  const ProcessResult status = Host({"--root", tree_, "exec", "/bin/sh", "-c", "exit 7"});
  EXPECT_EQ(status.exitCode, 7) << Describe(status);
  const ProcessResult missing = Host({"--root", tree_, "exec", "--", tree_ + "/no-such-program"});
  // 127 is what shells return for a command they cannot find, and it keeps this case apart from
  // the host's own errors, which exit with 2.
  EXPECT_EQ(missing.exitCode, 127) << Describe(missing);
  EXPECT_NE(missing.err.find("cannot run"), std::string::npos) << Describe(missing);
}

// As another user the sandbox needs an unprivileged user namespace; without
// one the host must say so.
TEST_F(HostTest, AnotherUserGetsAUserNamespaceOrAClearRefusal) {
  // Root is needed to give the tree to user 65534 and to start a process as that user.
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run the host as another user";
  }
  // Lets the other user enter the tree whatever mode the folder was created with.
  ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
  // lchown changes a symbolic link itself; chown would follow it, perhaps to a file outside the
  // tree. The iterator does not return the starting folder, so that one is handed over separately
  // after the loop.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree_)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
  }
  ASSERT_EQ(lchown(tree_.c_str(), 65534, 65534), 0);

  const ProcessResult result = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", kHost, "--root", tree_, "exec", "--",
                                           "/bin/sh", "-c",
                                           "cat /etc/zevoinfo.conf && echo x > /etc/zevoinfo.conf"});
  // Exit code 2 is accepted only with this message, so any other host error still fails the test.
  if (result.exitCode == 2) {
    EXPECT_NE(result.err.find("needs root or unprivileged user namespaces"), std::string::npos)
        << Describe(result);
    return;
  }
  EXPECT_EQ(result.exitCode, 0) << Describe(result);
  // Compared with the untouched sample, because the command has overwritten the copy in tree_ by
  // the time it is read.
  EXPECT_EQ(result.out, ReadText(ZEVO_SAMPLE_TREE "/etc/zevoinfo.conf"));
  EXPECT_EQ(ReadText(tree_ + "/etc/zevoinfo.conf"), "x\n");
}

// A machine whose /run or /etc holds mounts of its own (a tmpfs on /run/lock,
// a login's /run/user/UID; a container's bound /etc/hosts), made in a mount
// namespace of the test's own: an ordinary user's sandbox has the tree's
// /run alone, and refuses an /etc it cannot overlay by naming the mount.
TEST_F(HostTest, AnotherUserOnAMachineWhoseFoldersHoldMounts) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 ||
      access("/usr/bin/unshare", X_OK) != 0) {
    GTEST_SKIP() << "needs root, unshare and setpriv to run the host as another user";
  }
  // The tree is handed over exactly as in the test above, since the host runs as user 65534 here
  // too.
  ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree_)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
  }
  ASSERT_EQ(lchown(tree_.c_str(), 65534, 65534), 0);

  struct Case {
    // Runs as root before setpriv drops to the other user, as mounting needs the rights that the
    // host then no longer has.
    std::string mounts;   // shell commands run in the test's mount namespace first
    std::string refusal;  // "" when the call works
  };
  // The refusal first: it leaves no sandbox behind that the next case would join.
  const Case cases[] = {
      {"mount --bind /etc/passwd /etc/passwd", "cannot overlay /etc: /etc/passwd is a mount of its own"},
      {"mount -t tmpfs none /run && mkdir /run/lock && mount -t tmpfs none /run/lock", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mounts);
    // sh -c takes the two words after the script as $0 and $1, here kHost and tree_, so those
    // paths need no quoting inside the text. The && keeps the host from starting if a mount
    // failed, and exec replaces the shell, so the exit code is the host's own.
    const std::string script =
        c.mounts + " && exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\""
                   " --root \"$1\" exec -- /bin/sh -c"
                   " 'cat /etc/zevoinfo.conf && echo x > /etc/zevoinfo.conf && echo r > /run/mark'";
    // Private propagation keeps the mounts from reaching the machine's own namespace, and they
    // disappear with the last process that uses the new one.
    const ProcessResult result = RunProcess(
        {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, kHost,
         tree_});
    // The skip leaves the whole test, not just this round, since the remaining case would need the
    // same kind of namespace.
    if (result.exitCode == 2 &&
        result.err.find("needs root or unprivileged user namespaces") != std::string::npos) {
      GTEST_SKIP() << "this machine refuses unprivileged user namespaces";
    }
    if (!c.refusal.empty()) {
      EXPECT_EQ(result.exitCode, 2) << Describe(result);
      EXPECT_NE(result.err.find(c.refusal), std::string::npos) << Describe(result);
      // The command would have overwritten this file with x, so unchanged text shows that the
      // refusal came before the command ran.
      EXPECT_EQ(ReadText(tree_ + "/etc/zevoinfo.conf"), ReadText(ZEVO_SAMPLE_TREE "/etc/zevoinfo.conf"));
      continue;
    }
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, ReadText(ZEVO_SAMPLE_TREE "/etc/zevoinfo.conf"));
    EXPECT_EQ(ReadText(tree_ + "/etc/zevoinfo.conf"), "x\n");
    // The write to /run must arrive in the tree although the machine's /run was a tmpfs with a
    // further mount inside.
    EXPECT_EQ(ReadText(tree_ + "/run/mark"), "r\n");
  }
}

TEST_F(HostTest, SmbModuleAnswersGetOnTheSampleTree) {
  const ProcessResult rows = Host({"list"});
  // Looks for the row with its version and final newline, so another version or a longer method
  // name does not count. Without the row the call below would only report a host error.
  if (rows.out.find("ZEVO.Core.FileServ.SMB 3 get\n") == std::string::npos) {
    GTEST_SKIP() << "the SMB module has no get row yet";
  }
  // Names no module, so this also checks that the built-in default can serve a call and not just a
  // listing.
  const ProcessResult result = Host({"--root", tree_, "call", "ZEVO.Core.FileServ.SMB", "3", "get"});
  EXPECT_EQ(result.exitCode, 0) << Describe(result);
  Json::Value reply;
  std::istringstream(result.out) >> reply;
  EXPECT_TRUE(reply["success"].asBool()) << result.out;
  // The reply is parsed rather than compared as text, so further settings in it do not disturb the
  // test; only these three are held to the sample tree's values.
  EXPECT_EQ(reply["data"]["workgroup"], "WORKGROUP") << result.out;
  EXPECT_EQ(reply["data"]["smb_max_protocol"], 3) << result.out;
  EXPECT_EQ(reply["data"]["smb_min_protocol"], 0) << result.out;
}

}  // namespace
}  // namespace zevo::test
