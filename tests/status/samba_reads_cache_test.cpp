// Samba's check kept with the status of what testparm read (Debian's real
// testparm): asked again only when smb.conf, a file it includes or testparm
// changed; never kept when it names no one file, gave no verdict, or read
// files too fresh to vouch for; one run for many callers at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/reply_line.h"
#include "status/samba_reads_cache.h"
#include "tests/syslib/test_files.h"

namespace zevo::status {
namespace {

using test::TempFolder;
using test::WriteText;

constexpr std::chrono::nanoseconds kNoWindow{0};

class KeptSambaReadsTest : public ::testing::Test {
 protected:
  KeptSambaReadsTest() {
    sources_.smbConf = folder_.File("smb.conf");
    sources_.includedFiles = {folder_.File("smbinfo.conf")};
    WriteText(sources_.includedFiles[0], "[global]\n   vfs objects = dirsort\n");
    WriteText(sources_.smbConf, "[global]\n   include = " + sources_.includedFiles[0] + "\n");
  }
  // testparm's runs for one call.
  unsigned long RunsOf(std::chrono::nanoseconds window, Json::Value* reads = nullptr) {
    const unsigned long before = SambaReadsRuns();
    const Json::Value verdict = KeptSambaReads(sources_, window);
    if (reads != nullptr) *reads = verdict;
    return SambaReadsRuns() - before;
  }
  TempFolder folder_{"zevo-samba-reads"};
  SambaReadsSources sources_;
};

TEST_F(KeptSambaReadsTest, RunsAgainOnlyWhenAFileItReadChanged) {
  Json::Value reads;
  EXPECT_EQ(RunsOf(kNoWindow, &reads), 1u);
  EXPECT_EQ(reads["all_files"], Json::Value(true)) << dispatch::CompactJson(reads);
  EXPECT_EQ(RunsOf(kNoWindow, &reads), 0u);
  EXPECT_EQ(reads["all_files"], Json::Value(true));

  // The included file and a file it includes in turn count as smb.conf does.
  const std::string nested = folder_.File("nested.conf");
  WriteText(nested, "[global]\n");
  WriteText(sources_.includedFiles[0], "[global]\n   include = " + nested + "\n");
  EXPECT_EQ(RunsOf(kNoWindow), 1u);
  EXPECT_EQ(RunsOf(kNoWindow), 0u);
  WriteText(nested, "[global]\n   workgroup = W\n");
  EXPECT_EQ(RunsOf(kNoWindow), 1u);

  // Each change of smb.conf gives testparm's new verdict.
  WriteText(sources_.smbConf, "[global]\n   workgroup = W\n");
  EXPECT_EQ(RunsOf(kNoWindow, &reads), 1u);
  EXPECT_EQ(reads["all_files"], Json::Value(false)) << dispatch::CompactJson(reads);
  EXPECT_EQ(RunsOf(kNoWindow, &reads), 0u);
  EXPECT_EQ(reads["not_read"][0], sources_.includedFiles[0]);
}

TEST_F(KeptSambaReadsTest, NotKeptWhenNothingCanVouchForIt) {
  // Files changed just now: a change in the same clock tick would not show.
  EXPECT_EQ(RunsOf(kSambaReadsRacyWindow), 1u);
  EXPECT_EQ(RunsOf(kSambaReadsRacyWindow), 1u);
  // An include whose name Samba fills in per client names no one file.
  WriteText(sources_.smbConf, "[global]\n   include = " + folder_.File("%m.conf") + "\n");
  EXPECT_EQ(RunsOf(kNoWindow), 1u);
  EXPECT_EQ(RunsOf(kNoWindow), 1u);
  // No verdict of testparm's own (here: no testparm) is asked again.
  sources_.testparm = folder_.File("no-testparm");
  Json::Value reads;
  EXPECT_EQ(RunsOf(kNoWindow, &reads), 1u);
  EXPECT_TRUE(reads["all_files"].isNull()) << dispatch::CompactJson(reads);
  EXPECT_EQ(RunsOf(kNoWindow), 1u);
}

TEST_F(KeptSambaReadsTest, ManyCallersAtOnceShareOneRun) {
  WriteText(sources_.smbConf, "[global]\n   workgroup = OTHER\n");  // nothing kept of it yet
  const unsigned long before = SambaReadsRuns();
  std::vector<std::thread> callers;
  std::vector<Json::Value> verdicts(8);
  for (Json::Value& verdict : verdicts) {
    callers.emplace_back([&] { verdict = KeptSambaReads(sources_, kNoWindow); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(SambaReadsRuns() - before, 1u);
  for (const Json::Value& verdict : verdicts) EXPECT_EQ(verdict["all_files"], Json::Value(false));
}

}  // namespace
}  // namespace zevo::status
