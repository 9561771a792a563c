// What the stand-in answers about the installed Samba: from its tools'
// own output, kept while the tools are the same files, asked again when one
// changes; a Samba that cannot be asked is said to be so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/samba_facts.h"
#include "syslib/samba/samba_facts.h"
#include "tests/syslib/test_files.h"

namespace zevo::test {
namespace {

// A testparm that lists two parameters for an empty configuration and
// answers one name more alone (a synonym), and an smbd whose modules lie in
// the folder.
class SambaFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTool("smbd", "echo '   MODULESDIR: " + folder_.path() + "'");
    ASSERT_EQ(mkdir(folder_.File("vfs").c_str(), 0755), 0);
    WriteText(folder_.File("vfs/catia.so"), "");
    Testparm("Yes");
    ZevoSambaToolsSet(folder_.File("testparm").c_str(), folder_.File("smbd").c_str());
    ZevoSambaFactsFileSet(kept_.c_str());
  }
  void TearDown() override {
    ZevoSambaToolsSet(nullptr, nullptr);
    ZevoSambaFactsFileSet(nullptr);
  }

  void WriteTool(const std::string& name, const std::string& body) {
    const std::string path = folder_.File(name);
    const std::string next = path + ".new";
    WriteText(next, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(next.c_str(), 0755), 0);
    ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);  // a new file, as an upgrade makes
  }
  void Testparm(const std::string& leases) {
    WriteTool("testparm",
              "echo run >> '" + folder_.File("runs") + "'\n"
              "case \"$2\" in\n"
              "  -v) printf '[global]\\n\\tsmb2 leases = " + leases +
                  "\\n\\tveto files = \\n' ;;\n"
              "  --parameter-name) [ \"$3\" = 'max protocol' ] && { echo SMB3; exit 0; }\n"
              "    echo \"Unknown parameter encountered: \\\"$3\\\"\" >&2; exit 1 ;;\n"
              "esac");
  }
  std::string Default(const char* name) {
    char buffer[64] = "untouched";
    return ZEVOSambaParamDefault(name, buffer, sizeof buffer) == 0 ? buffer : "(none)";
  }

  // How many times testparm ran.
  size_t Runs() {
    const std::string runs = FileText(folder_.File("runs"));
    return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // Every question a call asks, with the answers the tools give.
  void ExpectAnswers(const std::string& leases) {
    EXPECT_EQ(Default("smb2 leases"), leases);
    EXPECT_EQ(Default("max protocol"), "SMB3");
    EXPECT_EQ(ZEVOSambaParamKnown("zevo catia"), 0);
    EXPECT_EQ(ZEVOSambaVfsModuleShipped("catia"), 1);
  }

  TempFolder folder_{"zevo-samba-facts"};
  std::string kept_ = folder_.File("cache/samba-facts");
};

TEST_F(SambaFactsTest, AnswersFromTheToolsAndKeepsTheAnswerWhileTheyStay) {
  const int listings = ZevoSambaListingCount();
  EXPECT_EQ(Default("smb2 leases"), "Yes");
  EXPECT_EQ(Default("SMB2Leases"), "Yes") << "Samba's matching: no case, no blanks";
  EXPECT_EQ(Default("veto files"), "");
  EXPECT_EQ(Default("max protocol"), "SMB3") << "a synonym, asked alone";
  EXPECT_EQ(ZEVOSambaParamKnown("zevo catia"), 0);
  EXPECT_EQ(Default("zevo catia"), "(none)");
  EXPECT_EQ(ZEVOSambaVfsModuleShipped("catia"), 1);
  EXPECT_EQ(ZEVOSambaVfsModuleShipped("snapper"), 0);
  EXPECT_EQ(ZevoSambaListingCount(), listings + 1) << "listed once";

  Testparm("No");  // another Samba
  EXPECT_EQ(Default("smb2 leases"), "No");
  EXPECT_EQ(ZevoSambaListingCount(), listings + 2);

  char small[2] = "x";
  EXPECT_LT(ZEVOSambaParamDefault("max protocol", small, sizeof small), 0);
  EXPECT_STREQ(small, "x") << "a value that does not fit leaves the buffer";
}

// A new process (here: the same one with its answers dropped) reads the kept
// file and runs no tool; another Samba, or new modules, are asked again.
TEST_F(SambaFactsTest, ANewProcessAnswersFromTheFileWhileTheToolsStay) {
  ExpectAnswers("Yes");
  const size_t firstRuns = Runs();
  EXPECT_EQ(firstRuns, 3u) << "the list and two names alone";

  ZevoSambaFactsFileSet(kept_.c_str());
  ExpectAnswers("Yes");
  EXPECT_EQ(Runs(), firstRuns) << "nothing asked again";

  Testparm("No");  // an upgrade: another file at the same path
  ZevoSambaFactsFileSet(kept_.c_str());
  ExpectAnswers("No");
  EXPECT_GT(Runs(), firstRuns);

  WriteText(folder_.File("vfs/snapper.so"), "");
  ZevoSambaFactsFileSet(kept_.c_str());
  EXPECT_EQ(ZEVOSambaVfsModuleShipped("snapper"), 1) << "the module folder changed";
  ExpectAnswers("No");

  const size_t runs = Runs();
  ZevoSambaToolsSet(folder_.File("testparm").c_str(), folder_.File("smbd").c_str());
  ZevoSambaFactsFileSet(kept_.c_str());
  ExpectAnswers("No");
  EXPECT_EQ(Runs(), runs) << "the file, rewritten after each ask, holds the latest answers";
}

// A damaged, cut or foreign file is not believed and is written afresh; a
// file that cannot be written leaves every answer right.
TEST_F(SambaFactsTest, ABadOrUnwritableFileStillAnswersFromTheTools) {
  ExpectAnswers("Yes");
  const std::string good = FileText(kept_);
  ASSERT_NE(good.find("end\n"), std::string::npos);
  const std::string cut = good.substr(0, good.rfind("end\n"));
  const std::string foreign = "zevo-samba-facts\t1\ntool\t/usr/bin/testparm" +
                              good.substr(good.find("\t", good.find("tool\t") + 5));
  for (const std::string& bad : {std::string("\x01garbage"), cut, foreign, std::string()}) {
    WriteText(kept_, bad);
    ZevoSambaFactsFileSet(kept_.c_str());
    const size_t runs = Runs();
    ExpectAnswers("Yes");
    EXPECT_GT(Runs(), runs) << "asked the tools";
    EXPECT_EQ(FileText(kept_), good);
  }

  const std::string blocked = folder_.File("blocked");
  WriteText(blocked, "a file where a folder should be");
  ZevoSambaFactsFileSet((blocked + "/samba-facts").c_str());
  ExpectAnswers("Yes");
}

TEST_F(SambaFactsTest, ASambaThatCannotBeAskedIsSaidToBeSo) {
  ZevoSambaToolsSet(folder_.File("missing").c_str(), folder_.File("missing-too").c_str());
  EXPECT_LT(ZEVOSambaParamKnown("smb2 leases"), 0);
  EXPECT_EQ(Default("smb2 leases"), "(none)");
  EXPECT_LT(ZEVOSambaVfsModuleShipped("catia"), 0);
}

}  // namespace
}  // namespace zevo::test
