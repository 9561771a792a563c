// Saving /etc/samba/smbinfo.conf, reached through a set that changes an
// advanced option: the stale temporary file, entries the module does not
// know, the file's mode, and the previous file staying whole when the write
// or the rename fails.
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/module/reply_log.h"

namespace zevo::test {
namespace {

constexpr char kSmbInfo[] = "/etc/samba/smbinfo.conf";
constexpr char kSmbInfoTmp[] = "/etc/samba/smbinfo.conf.tmp";
// Switches dirsort off (the sample has it on), so the section is saved. With
// the service off and staying off no daemon is touched.
constexpr char kChangeRequest[] = R"({"enable_samba":false,"enable_dirsort":false})";

class SaveAdvConf : public ApplianceTest {
 protected:
  void SetUp() override {
    ApplianceTest::SetUp();
    WriteFile("/var/lib/zevo/service-state/samba", "disabled\n");
    before_ = ReadFile(kSmbInfo);
    ASSERT_NE(before_.find("vfs objects=dirsort"), std::string::npos) << before_;
  }

  // The call failed in the save and left the previous file as it was.
  void ExpectSaveFailed(const Reply& reply) {
    EXPECT_EQ(reply.answers, 1);
    EXPECT_EQ(reply.code, 2002);
    const std::vector<std::string> texts = LogTexts(reply);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], ModuleLine(935, "Failed to call SaveSmbAdvConf()"));
    EXPECT_EQ(texts[1], ModuleLine(686, "Failed to set advanced data."));
    EXPECT_EQ(ReadFile(kSmbInfo), before_);
    EXPECT_FALSE(FileExists(kSmbInfoTmp));
  }

  std::string before_;
};

TEST_F(SaveAdvConf, StaleTemporaryFileIsRemovedFirstAndUnknownEntriesSurvive) {
  // Were the stale file written into instead of replaced, its section would
  // be carried into the new file.
  WriteFile(kSmbInfoTmp, "[stale]\n    leftover=1\n");
  const Reply reply = CallJson(3, "set", kChangeRequest);
  ASSERT_TRUE(reply.success) << reply.code;
  EXPECT_EQ(reply.answers, 1);

  const std::string saved = ReadFile(kSmbInfo);
  EXPECT_EQ(saved.find("leftover"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("vfs objects"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    follow symlinks=yes\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    store dos attributes=yes\n"), std::string::npos) << saved;
  EXPECT_FALSE(FileExists(kSmbInfoTmp));

  const Reply get = Call(3, "get");
  EXPECT_EQ(get.data["enable_dirsort"], false);
  EXPECT_EQ(get.data["enable_symlink"], true);
}

TEST_F(SaveAdvConf, NewFileKeepsTheModeOfTheOldOne) {
  ASSERT_EQ(chmod(kSmbInfo, 0640), 0);
  const Reply reply = CallJson(3, "set", kChangeRequest);
  ASSERT_TRUE(reply.success) << reply.code;
  struct stat saved {};
  ASSERT_EQ(stat(kSmbInfo, &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0640u);
  EXPECT_NE(ReadFile(kSmbInfo), before_);
}

TEST_F(SaveAdvConf, FailedWriteLeavesThePreviousFile) {
  FailCall("VLIBCFileAddSection");
  ExpectSaveFailed(CallJson(3, "set", kChangeRequest));
}

TEST_F(SaveAdvConf, FailedRenameLeavesThePreviousFile) {
  // A file that is a mount point cannot be renamed over (EBUSY); the test
  // runs in its own mount namespace, so the mount is the test's alone.
  ASSERT_EQ(mount(Path(kSmbInfo).c_str(), kSmbInfo, "none", MS_BIND, nullptr), 0);
  const Reply reply = CallJson(3, "set", kChangeRequest);
  ASSERT_EQ(umount2(kSmbInfo, MNT_DETACH), 0);
  ExpectSaveFailed(reply);
}

}  // namespace
}  // namespace zevo::test
