// The shadow writer: the entry's fields, what stays, hashing and the lock.
#include "syslib/accounts/shadow_file.h"

#include <crypt.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "syslib/common/last_error.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

using test::FileText;
using test::WriteText;

constexpr long kToday = 20000;
constexpr char kOthers[] = "root:$6$salt$hash:19000:0:99999:7:::\nbin:*:19000:0:99999:7:::\n";

ShadowUpdate Expiry(long day) {
  ShadowUpdate update;
  update.setExpiry = true;
  update.expiryDay = day;
  return update;
}

ShadowUpdate Password(const char* field) {
  ShadowUpdate update;
  update.setPassword = true;
  update.passwordField = field;
  return update;
}

TEST(ShadowFileTest, ChangesOnlyTheFieldsSet) {
  const struct {
    const char* name;
    std::string before;
    ShadowUpdate update;
    std::string after;
  } cases[] = {
      {"expiry never", std::string(kOthers) + "guest:!:19000:0:99999:7::19500:\n", Expiry(-1),
       std::string(kOthers) + "guest:!:19000:0:99999:7:::\n"},
      {"expiry day", "guest:x:1:0:99999:7:::\n" + std::string(kOthers), Expiry(20100),
       "guest:x:1:0:99999:7::20100:\n" + std::string(kOthers)},
      {"empty password, last change today", "guest:!:19000:0:99999:7::19500:\n", Password(""),
       "guest::20000:0:99999:7::19500:\n"},
      {"missing entry added", kOthers, Password(""),
       std::string(kOthers) + "guest::20000:0:99999:7:::\n"},
      {"missing entry added after a last line without newline", "root:x:1::::::", Expiry(5),
       "root:x:1::::::\nguest:!:20000:0:99999:7::5:\n"},
      {"short entry padded", "guest:x:1\n", Expiry(5), "guest:x:1:::::5:\n"},
      {"similar names untouched", "guests:x:1::::::\nguest:x:1::::::\n", Expiry(7),
       "guests:x:1::::::\nguest:x:1:::::7:\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyShadowUpdate(c.before, "guest", c.update, kToday), c.after) << c.name;
  }
}

TEST(ShadowFileTest, PasswordIsHashedNeverStoredInTheClear) {
  std::string stored;
  ASSERT_TRUE(HashPassword("s3cret pass", &stored));
  EXPECT_TRUE(stored.rfind("$y$", 0) == 0 || stored.rfind("$6$", 0) == 0) << stored;
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  auto work = std::make_unique<crypt_data>();
  EXPECT_STREQ(crypt_r("s3cret pass", stored.c_str(), work.get()), stored.c_str());
  std::string again;
  ASSERT_TRUE(HashPassword("s3cret pass", &again));
  EXPECT_NE(again, stored) << "each hash gets a fresh salt";
  ASSERT_TRUE(HashPassword("", &stored));
  EXPECT_EQ(stored, "");
}

class ShadowUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(files_.shadow, std::string(kOthers) + "guest:!:19000:0:99999:7::19500:\n");
    ASSERT_EQ(chmod(files_.shadow.c_str(), 0640), 0);
  }
  test::TempFolder dir_;
  PasswordFiles files_ = {dir_.File("shadow"), dir_.File(".pwd.lock"), 200};
};

TEST_F(ShadowUpdateTest, WritesTheEntryAtomicallyKeepingTheOthers) {
  ShadowChange change;
  change.setPassword = true;
  change.password = "pw";
  change.setExpiry = true;
  change.expiryDay = -1;
  ASSERT_TRUE(UpdateShadowEntry(files_, "guest", change));
  const std::string shadow = FileText(files_.shadow);
  ASSERT_EQ(shadow.rfind(kOthers, 0), 0u) << shadow;
  const std::string entry = shadow.substr(sizeof kOthers - 1);
  const std::string hash = entry.substr(6, entry.find(':', 6) - 6);
  auto work = std::make_unique<crypt_data>();
  EXPECT_STREQ(crypt_r("pw", hash.c_str(), work.get()), hash.c_str()) << entry;
  EXPECT_EQ(entry.substr(6 + hash.size()), ":" + std::to_string(time(nullptr) / 86400) +
                                               ":0:99999:7:::\n");
  struct stat info {};
  ASSERT_EQ(stat(files_.shadow.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(test::FolderListing(dir_.path()).size(), std::string("shadow .pwd.lock ").size());
}

TEST_F(ShadowUpdateTest, WaitsForTheLockThenGivesUp) {
  // An open-file-description lock of our own conflicts with the writer's
  // even within this process, as lckpwdf's lock in another process would.
  const int fd = open(files_.lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  const std::string before = FileText(files_.shadow);
  ShadowChange change;
  change.setExpiry = true;
  EXPECT_FALSE(UpdateShadowEntry(files_, "guest", change));
  EXPECT_EQ(VLIBCErrGet(), kErrLocked);
  EXPECT_EQ(FileText(files_.shadow), before);
  close(fd);
  EXPECT_TRUE(UpdateShadowEntry(files_, "guest", change));
}

// Whatever mode or owner the file was left with, a write leaves it owned by
// root, in its group, readable by nobody else.
TEST_F(ShadowUpdateTest, EveryWriteLeavesTheFileRootOwnedAndAtMost0640) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const struct {
    mode_t before;
    mode_t after;
  } modes[] = {{0644, 0640}, {0666, 0640}, {0777, 0640}, {04640, 0640},
               {0640, 0640}, {0600, 0600}, {0400, 0400}, {0000, 0000}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.before);
    ASSERT_EQ(chown(files_.shadow.c_str(), 1234, 42), 0);
    ASSERT_EQ(chmod(files_.shadow.c_str(), mode.before), 0);
    ShadowChange change;
    change.setExpiry = true;
    change.expiryDay = 20001 + static_cast<long>(mode.before);  // a change every time
    ASSERT_TRUE(UpdateShadowEntry(files_, "guest", change));
    struct stat info {};
    ASSERT_EQ(stat(files_.shadow.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode.after);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 42u);
  }
}

TEST_F(ShadowUpdateTest, RefusesBadNamesAndAMissingFile) {
  ShadowChange change;
  change.setExpiry = true;
  for (const char* name : {"", "gu:est", "gu\nest"}) {
    EXPECT_FALSE(UpdateShadowEntry(files_, name, change)) << name;
    EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  }
  files_.shadow = dir_.File("missing");
  EXPECT_FALSE(UpdateShadowEntry(files_, "guest", change));
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
  EXPECT_EQ(access(files_.shadow.c_str(), F_OK), -1) << "a missing shadow file is not created";
}

}  // namespace
}  // namespace zevo::syslib
