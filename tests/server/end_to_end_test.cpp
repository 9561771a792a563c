// The installed road end to end: `zevo-api passwd admin` sets the sample
// account's password, `zevo-api serve` checks it through PAM on the tree's
// own account files, and the whole API answers over HTTP.
#include "tests/support/process.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

constexpr char kPassword[] = "a long enough pass phrase";

class EndToEndTest : public ServerTest {
 protected:
  void StartRealServer() {
    const ProcessResult passwd =
        RunWithInput({ZEVO_API_PROGRAM, "--root", tree_, "passwd", "admin"},
                     std::string(kPassword) + "\n");
    ASSERT_EQ(passwd.exitCode, 0) << passwd.err;
    std::string error;
    ASSERT_TRUE(server_.Start({ZEVO_API_PROGRAM, "--root", tree_, "--log-stderr", "serve",
                               "--listen", "127.0.0.1:0"},
                              {}, &error))
        << error;
  }
};

TEST_F(EndToEndTest, ThePasswordSetByPasswdLogsInThroughPamAndTheApiAnswers) {
  StartRealServer();
  auto client = Client();
  EXPECT_EQ(client->Login("admin", "wrong pass phrase").status, 401);
  EXPECT_EQ(client->Login("guest", kPassword).status, 401);
  ASSERT_EQ(client->Login("admin", kPassword).status, 200);

  for (int version = 1; version <= 3; ++version) {
    const Reply get = client->Smb(version, "get");
    EXPECT_EQ(get.status, 200) << get.body;
    EXPECT_EQ(get.json["data"]["workgroup"], "WORKGROUP") << get.body;
  }
  const std::string smbConf = TreeFile("/etc/samba/smb.conf");
  EXPECT_EQ(client->Smb(3, "set", R"({"enable_samba":false,"workgroup":"OFFICE"})").body,
            "{\"success\":true,\"data\":null}");
  EXPECT_NE(TreeFile("/etc/samba/smb.conf"), smbConf);
  EXPECT_EQ(client->Smb(3, "get").json["data"]["workgroup"], "OFFICE");
  EXPECT_EQ(client->Smb(3, "clean_cache").status, 200);

  auto stranger = Client();
  EXPECT_EQ(stranger->Smb(3, "get").status, 401);
  stranger->cookie = client->cookie;  // the cookie without the token
  EXPECT_EQ(stranger->Smb(3, "get").status, 403);

  EXPECT_EQ(server_.Log().find(kPassword), std::string::npos) << server_.Log();
  EXPECT_FALSE(server_.Log().find("call by admin: ZEVO.Core.FileServ.SMB 3 set: success") ==
               std::string::npos)
      << server_.Log();
}

}  // namespace
}  // namespace zevo::test
