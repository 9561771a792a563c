// /etc/zevoinfo.conf: key="value" lines edited in place, read without quotes.
#include "syslib/config/zevoinfo.h"

#include <gtest/gtest.h>

#include "syslib/common/last_error.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

using test::FileText;
using test::WriteText;

class ZevoInfoTest : public ::testing::Test {
 protected:
  test::TempFolder dir_;
  // Built from dir_, which must stay declared above it because members are initialised in order of
  // declaration.
  const std::string path_ = dir_.File("zevoinfo.conf");
};

TEST_F(ZevoInfoTest, EditsKeepEveryOtherLine) {
  WriteText(path_, "# appliance\nmodel=\"ZV-4\"\noplock_disabled=\"no\"\nwins=\"dhcp\"\n");
  ASSERT_TRUE(SetInfoValue(path_, "oplock_disabled", "yes"));
  // This key is not in the file yet, so it becomes a new quoted line at the end, while the key set
  // before it changes where it stands.
  ASSERT_TRUE(SetInfoValue(path_, "domain_joined", "no"));
  EXPECT_EQ(FileText(path_),
            "# appliance\nmodel=\"ZV-4\"\noplock_disabled=\"yes\"\nwins=\"dhcp\"\n"
            "domain_joined=\"no\"\n");
}

TEST_F(ZevoInfoTest, ReadsStripTheQuotes) {
  // The three lines cover a quoted value, a bare one and one in two pairs of quotes; the last
  // reads as "yes" with quotes still around it, so it does not equal yes.
  WriteText(path_, "oplock_disabled=\"yes\"\nwins=dhcp\nad_server=\"\"yes\"\"\n");
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "oplock_disabled", "yes", 0), 1);
  EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "wins", "dhcp", 0), 1);
  EXPECT_TRUE(InfoValueIs(path_, "oplock_disabled", "yes"));
  EXPECT_FALSE(InfoValueIs(path_, "ad_server", "yes")) << "only one pair of quotes goes";
  EXPECT_FALSE(InfoValueIs(path_, "domain_joined", "yes"));
  // A missing file answers false, like a missing key.
  EXPECT_FALSE(InfoValueIs(dir_.File("missing"), "wins", "dhcp"));
}

TEST_F(ZevoInfoTest, RefusesValuesTheFormatCannotHold) {
  const std::string before = "wins=\"dhcp\"\n";
  WriteText(path_, before);
  // A quote would end the value early and a line break would split the entry; the null ends the
  // loop below.
  const char* const refused[] = {"a\"b", "a\nb", "a\rb", nullptr};
  for (const char* const* value = refused; *value != nullptr; ++value) {
    EXPECT_FALSE(SetInfoValue(path_, "wins", *value)) << *value;
    EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  }
  EXPECT_EQ(FileText(path_), before);
}

}  // namespace
}  // namespace zevo::syslib
