// The shared test helpers themselves: the process runner's streams,
// environment, input, time limit and exit codes; the temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace zevo::test {
namespace {

constexpr char kShell[] = "/bin/sh";

// The other fields keep their defaults: both streams captured, /dev/null as input, no time limit.
Command Shell(const std::string& script) {
  Command command;
  command.argv = {kShell, "-c", script};
  return command;
}

TEST(ProcessTest, KeepsBothStreamsAndTheExitCode) {
  const ProcessResult run = RunProcess({kShell, "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
  EXPECT_FALSE(run.timedOut);
}

TEST(ProcessTest, ExitCodesOfSignalsAndOfProgramsThatCannotRun) {
  // `$$` is the shell's own pid, so the shell itself dies of SIGTERM (15), which gives 143.
  EXPECT_EQ(RunProcess({kShell, "-c", "kill -TERM $$"}).exitCode, 128 + SIGTERM);
  EXPECT_EQ(RunProcess({"/no/such/program"}).exitCode, 127);
  // The file exists, so exec fails with something other than ENOENT, and the child exits with 126
  // instead of 127.
  EXPECT_EQ(RunProcess({"/etc/passwd"}).exitCode, 126);  // not executable
  Command searched;
  searched.argv = {"sh", "-c", "exit 5"};
  // Without a PATH search, "sh" is taken as a path relative to the current folder.
  EXPECT_EQ(RunProcess(searched).exitCode, 127) << "a bare name without searchPath";
  searched.searchPath = true;
  EXPECT_EQ(RunProcess(searched).exitCode, 5);
}

TEST(ProcessTest, EnvironmentEntriesAreAddedOrReplaceTheirName) {
  // One variable should pass through unchanged and the other be replaced for the child alone. The
  // script sorts its output, so the order of the environment does not matter.
  ASSERT_EQ(setenv("ZEVO_SUPPORT_TEST_KEPT", "kept", 1), 0);
  ASSERT_EQ(setenv("ZEVO_SUPPORT_TEST_SET", "old", 1), 0);
  const ProcessResult run =
      RunProcess({kShell, "-c", "env | grep '^ZEVO_SUPPORT_TEST_' | sort"},
                 {"ZEVO_SUPPORT_TEST_SET=new", "ZEVO_SUPPORT_TEST_ADDED=added"});
  EXPECT_EQ(run.out,
            "ZEVO_SUPPORT_TEST_ADDED=added\nZEVO_SUPPORT_TEST_KEPT=kept\n"
            "ZEVO_SUPPORT_TEST_SET=new\n");
  EXPECT_STREQ(getenv("ZEVO_SUPPORT_TEST_SET"), "old") << "this process's own is left alone";
}

TEST(ProcessTest, InputOfAnySizeReachesTheProgramAndEndsThere) {
  // 4194321 bytes, which takes many rounds of polling and partial writes to deliver.
  const std::string large(4 * 1024 * 1024 + 17, 'x');  // far more than a pipe holds
  const struct {
    const char* script;
    std::string input;
    std::string expected;
  } cases[] = {
      {"cat", "one line\n", "one line\n"},
      {"cat", "", ""},
      {"wc -c", large, std::to_string(large.size()) + "\n"},
      {"[ -t 0 ] && echo terminal || echo pipe", "", "pipe\n"},
      // Reads nothing and ends: the rest is not written, and this process
      // is not ended by SIGPIPE.
      {"exit 0", large, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Command command = Shell(c.script);
    // An empty string still sets the optional, so the child gets a pipe that is closed at once,
    // not /dev/null.
    command.input = c.input;
    const ProcessResult run = RunProcess(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.expected);
  }
  EXPECT_EQ(RunProcess({kShell, "-c", "cat"}).out, "") << "stdin is /dev/null without input";
}

TEST(ProcessTest, ATimeLimitKillsTheProgramAndSaysSo) {
  // `exec` puts sleep in the shell's own process, so the SIGKILL reaches it; otherwise a sleep
  // started by the shell could outlive the test.
  Command command = Shell("echo started; exec sleep 60");
  command.timeLimit = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult run = RunProcess(command);
  // Leaves a slow machine ample time beyond the 200 ms limit, yet stays below the 60 seconds the
  // sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(run.timedOut);
  // SIGKILL is 9, so the code is 137; the runner reaps the killed child and reports its real
  // status.
  EXPECT_EQ(run.exitCode, 128 + SIGKILL);
  EXPECT_EQ(run.out, "started\n") << "what it printed until then is kept";

  Command quick = Shell("exit 4");
  quick.timeLimit = std::chrono::seconds(60);
  const ProcessResult ended = RunProcess(quick);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 4);
}

TEST(ProcessTest, AProgramThatLeavesAChildHoldingItsOutputIsNotWaitedFor) {
  // The grandchild keeps stdout and stderr open for a minute.
  Command command = Shell("sleep 60 & echo $!; echo done");
  // Shorter than the grandchild's 60 seconds, so a runner that waited for it would hit this limit
  // and set timedOut.
  command.timeLimit = std::chrono::seconds(30);
  const ProcessResult run = RunProcess(command);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  // The first line is the grandchild's pid from `echo $!`; it is cut off for the comparison and
  // used below to end the sleep.
  const size_t lineEnd = run.out.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(lineEnd + 1), "done\n");
  (void)kill(std::stoi(run.out.substr(0, lineEnd)), SIGKILL);
}

TEST(ProcessTest, StartedProgramsWriteWhereTheyAreToldAndAreWaitedFor) {
  const TempFolder folder;
  const std::string output = folder.File("output");
  // O_CLOEXEC does not keep the child from writing here, because dup2 clears the flag on the
  // copies that become its stdout and stderr. Both copies share one file offset, so the second
  // line follows the first instead of overwriting it.
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  Command command = Shell("echo to-file; echo to-file-too >&2; exit 6");
  command.out = Sink::Into(fd);
  command.err = Sink::Into(fd);
  // The child has its own copies of the descriptor when this returns, so the test can close its
  // own before the child has written anything.
  const pid_t child = StartProcess(command);
  (void)close(fd);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForExit(child), 6);
  EXPECT_EQ(FileText(output), "to-file\nto-file-too\n");

  const pid_t sleeper = StartProcess(Shell("exec sleep 60"));
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(WaitForExit(sleeper, std::chrono::milliseconds(100)), -1) << "killed at the limit";
  // Signal 0 only asks whether the pid exists. A killed child that was not reaped would still be
  // found, so a failure here shows that WaitForExit collected it.
  EXPECT_NE(kill(sleeper, 0), 0) << "and reaped";
}

TEST(TempFolderTest, GoesWithEverythingInItEvenWhenEntriesVanishMeanwhile) {
  // Declared outside the block, so the path can still be checked after the TempFolder has been
  // destroyed.
  std::string path;
  {
    const TempFolder folder("zevo-support-test");
    path = folder.path();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // the rest of the name varies.
    EXPECT_EQ(path.rfind("/tmp/zevo-support-test.", 0), 0u) << path;
    std::filesystem::create_directories(folder.File("a/b/c"));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(folder.File("a/b/c/file")) << "text";
    EXPECT_EQ(FileText(folder.File("a/b/c/file")), "text");
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  std::string error;
  EXPECT_TRUE(RemoveTree("/tmp/zevo-support-test.never-made", &error)) << "already gone";
  // Another process empties and removes the folder while it is being
  // removed here: nothing is left, and that is success.
  const TempFolder parent("zevo-support-test");
  // How the two removals interleave depends on scheduling, so the race is run 20 times, each on a
  // new tree of 200 folders.
  for (int round = 0; round < 20; ++round) {
    const std::string tree = parent.File("tree" + std::to_string(round));
    for (int i = 0; i < 200; ++i) std::filesystem::create_directories(tree + "/" + std::to_string(i));
    Command remover;
    remover.argv = {"/bin/rm", "-rf", tree};
    const pid_t other = StartProcess(remover);
    ASSERT_GT(other, 0);
    EXPECT_TRUE(RemoveTree(tree, &error)) << error;
    (void)WaitForExit(other);  // rm may or may not find entries gone under it
    // Checked only after rm has been waited for, when neither side is still working on the tree.
    EXPECT_FALSE(std::filesystem::exists(tree));
  }
}

TEST(FileTextTest, AMissingFileIsSaidApartFromAnEmptyOne) {
  const TempFolder folder;
  std::ofstream(folder.File("empty")).close();
  // A marker value: success must replace it, even with an empty text, while failure must leave it
  // in place.
  std::string text = "untouched";
  EXPECT_TRUE(ReadWholeFile(folder.File("empty"), &text));
  EXPECT_EQ(text, "");
  text = "untouched";
  EXPECT_FALSE(ReadWholeFile(folder.File("missing"), &text));
  EXPECT_EQ(text, "untouched");
  // A fallback that differs from the empty string lets a caller tell a missing file from an empty
  // one.
  EXPECT_EQ(FileText(folder.File("missing"), "<missing>"), "<missing>");
}

}  // namespace
}  // namespace zevo::test
