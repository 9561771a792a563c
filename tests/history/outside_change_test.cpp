// Changes made outside the server: an edit of smb.conf by hand is one
// history entry with its diff, named by the status until the next save,
// counted by the metrics; the server's own sets never are one.
#include <gtest/gtest.h>
#include <json/writer.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/server/server_fixture.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

class OutsideChangeTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    StartServer();
    admin_ = AdminClient();
  }
  void TearDown() override {
    admin_.reset();
    ServerTest::TearDown();
  }

  Json::Value Entries() {
    const Reply list = admin_->Get("/api/history");
    EXPECT_EQ(list.status, 200) << list.body;
    return list.json["data"]["entries"];
  }
  Json::Value OutsideChangeOfStatus() {
    const Reply status = admin_->Get("/api/status");
    EXPECT_EQ(status.status, 200) << status.body;
    return status.json["data"]["outside_change"];
  }
  void Get() { EXPECT_EQ(admin_->Smb(3, "get").status, 200); }
  // Replaces the workgroup's line of the tree's smb.conf, as an editor would.
  void EditWorkgroup(const std::string& from, const std::string& to) {
    std::string text = TreeFile("/etc/samba/smb.conf");
    const size_t at = text.find("workgroup = " + from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 12 + from.size(), "workgroup = " + to);
    std::ofstream(tree_ + "/etc/samba/smb.conf", std::ios::trunc) << text;
  }

  std::unique_ptr<ApiClient> admin_;
};

TEST_F(OutsideChangeTest, AnEditByHandIsOneEntryWithItsDiffUntilTheNextSave) {
  Get();  // the files as the server first sees them
  EXPECT_EQ(Entries().size(), 0u);
  EditWorkgroup("WORKGROUP", "ELSEWHERE");
  Get();
  Json::Value entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  const Json::Value& entry = entries[0];
  EXPECT_EQ(entry["method"], "outside_change");
  EXPECT_EQ(entry["user"], "");
  ASSERT_EQ(entry["files"].size(), 1u) << Json::FastWriter().write(entry);
  EXPECT_EQ(entry["files"][0]["path"], "/etc/samba/smb.conf");
  const std::string diff = entry["files"][0]["diff"].asString();
  EXPECT_NE(diff.find("--- /etc/samba/smb.conf\n+++ /etc/samba/smb.conf\n"), std::string::npos)
      << diff;
  EXPECT_NE(diff.find("\n-   workgroup = WORKGROUP\n+   workgroup = ELSEWHERE\n"),
            std::string::npos)
      << diff;
  ASSERT_EQ(entry["changes"].size(), 1u) << Json::FastWriter().write(entry);
  EXPECT_EQ(entry["changes"][0]["key"], "workgroup");
  EXPECT_EQ(entry["changes"][0]["before"], "WORKGROUP");
  EXPECT_EQ(entry["changes"][0]["after"], "ELSEWHERE");
  EXPECT_EQ(OutsideChangeOfStatus()["entry"], entry["id"]);

  // Seen once: more gets and statuses add nothing.
  Get();
  Get();
  EXPECT_EQ(Entries().size(), 1u);
  const std::string metrics = Client()->Get("/metrics").body;
  EXPECT_NE(metrics.find("\nzevo_outside_changes_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nzevo_outside_change_pending 1\n"), std::string::npos) << metrics;

  // The next save is the server's own: recorded as a set, and the status
  // no longer names the change made outside.
  EXPECT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false,"enable_dirsort":false})").status, 200);
  Get();
  entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["method"], "set");
  EXPECT_EQ(entries[0]["changes"][0]["key"], "enable_dirsort") << Json::FastWriter().write(entries[0]);
  EXPECT_TRUE(OutsideChangeOfStatus().isNull());
}

TEST_F(OutsideChangeTest, ASetRecordsAnEditMadeBeforeItFirst) {
  Get();
  EditWorkgroup("WORKGROUP", "BYHAND");
  // No get in between: the set itself finds the change before it runs.
  EXPECT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false,"wins":"10.0.0.9"})").status, 200);
  const Json::Value entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["method"], "outside_change");
  EXPECT_EQ(entries[0]["method"], "set");
  // The set's own entry holds only its own change.
  for (const Json::Value& change : entries[0]["changes"]) {
    EXPECT_NE(change["key"], "workgroup") << Json::FastWriter().write(entries[0]);
  }
  EXPECT_EQ(entries[1]["changes"][0]["after"], "BYHAND") << Json::FastWriter().write(entries[1]);
  EXPECT_TRUE(OutsideChangeOfStatus().isNull());
}

TEST_F(OutsideChangeTest, AFileRemovedByHandIsADiffAgainstNothing) {
  Get();
  const std::string before = TreeFile("/etc/samba/smbinfo.conf");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(unlink((tree_ + "/etc/samba/smbinfo.conf").c_str()), 0);
  Get();
  const Json::Value entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0]["files"].size(), 1u) << Json::FastWriter().write(entries[0]);
  EXPECT_EQ(entries[0]["files"][0]["path"], "/etc/samba/smbinfo.conf");
  const std::string diff = entries[0]["files"][0]["diff"].asString();
  EXPECT_EQ(diff.rfind("--- /etc/samba/smbinfo.conf\n+++ /dev/null\n", 0), 0u) << diff;
}

TEST_F(OutsideChangeTest, ACallFromTheShellIsNoChangeOutside) {
  Get();
  const ProcessResult call =
      RunProcess({ZEVO_API_PROGRAM, "--root", tree_, "call", "ZEVO.Core.FileServ.SMB", "3", "set",
                  R"({"enable_samba":false,"workgroup":"SHELL"})"});
  ASSERT_EQ(call.exitCode, 0) << call.err;
  Get();
  const Json::Value entries = Entries();
  ASSERT_EQ(entries.size(), 1u) << Json::FastWriter().write(entries);
  EXPECT_EQ(entries[0]["method"], "set");
  EXPECT_TRUE(OutsideChangeOfStatus().isNull());
}

}  // namespace
}  // namespace zevo::test
