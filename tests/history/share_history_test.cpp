// The shared folders' calls write the SMB settings' smb.conf: the history
// records them as the server's own, never as a change made outside, and an
// edit by hand is still found as one.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <fstream>
#include <string>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

constexpr char kShares[] = "/api/call/ZEVO.Core.FileServ.SMBShare/1/";

class ShareHistoryTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    StartServer(kSmbModule, {}, {"--module", ZEVO_SHARES_MODULE_PATH});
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
  void Share(const std::string& method, const std::string& body) {
    const Reply reply = admin_->Post(kShares + method, body);
    EXPECT_EQ(reply.body, R"({"success":true,"data":null})") << method << " " << body;
  }

  std::unique_ptr<ApiClient> admin_;
};

TEST_F(ShareHistoryTest, SharesCallsAreTheServersOwnChanges) {
  EXPECT_EQ(admin_->Smb(3, "get").status, 200);  // the files as the server first sees them
  Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})");
  EXPECT_EQ(admin_->Smb(3, "get").status, 200);
  Share("remove", R"({"name":"team"})");
  EXPECT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false,"enable_dirsort":true})").status, 200);
  Json::Value entries = Entries();
  ASSERT_EQ(entries.size(), 3u) << Json::FastWriter().write(entries);
  const char* const kMethods[] = {"set", "remove", "set"};  // newest first
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i]["method"], kMethods[i]) << i;
  EXPECT_EQ(entries[1]["api"], "ZEVO.Core.FileServ.SMBShare");

  // An edit by hand after a share's set is one change made outside, of the
  // SMB settings whose files the history watches.
  Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})");
  std::string text = TreeFile("/etc/samba/smb.conf");
  text += "\n[byhand]\n   path = /tmp\n";
  std::ofstream(tree_ + "/etc/samba/smb.conf", std::ios::trunc) << text;
  EXPECT_EQ(admin_->Smb(3, "get").status, 200);
  entries = Entries();
  ASSERT_EQ(entries.size(), 5u) << Json::FastWriter().write(entries);
  EXPECT_EQ(entries[0]["method"], "outside_change");
  EXPECT_EQ(entries[0]["api"], "ZEVO.Core.FileServ.SMB");
  EXPECT_NE(entries[0]["files"][0]["diff"].asString().find("+[byhand]"), std::string::npos)
      << Json::FastWriter().write(entries[0]);
}

}  // namespace
}  // namespace zevo::test
