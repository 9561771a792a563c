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
  EXPECT_FALSE(server_.Log().find("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: success") ==
               std::string::npos)
      << server_.Log();
}

// A session stands for the shadow entry it logged in with and for the
// membership it was given for, at every request.
TEST_F(EndToEndTest, ANewPasswordOrALostMembershipEndsTheSession) {
  StartRealServer();
  auto first = Client();
  auto second = Client();
  ASSERT_EQ(first->Login("admin", kPassword).status, 200);
  ASSERT_EQ(second->Login("admin", kPassword).status, 200);

  // passwd while the server runs ends every session of the user.
  constexpr char kNewPassword[] = "another long pass phrase";
  const ProcessResult passwd = RunWithInput(
      {ZEVO_API_PROGRAM, "--root", tree_, "passwd", "admin"}, std::string(kNewPassword) + "\n");
  ASSERT_EQ(passwd.exitCode, 0) << passwd.err;
  EXPECT_EQ(first->Get("/api/list").status, 401);
  EXPECT_EQ(second->Smb(3, "get").status, 401);
  ASSERT_EQ(first->Login("admin", kNewPassword).status, 200);
  EXPECT_EQ(first->Smb(3, "get").status, 200);

  // Out of the administrators: the next request, a read as well, is
  // refused and ends the session.
  const ProcessResult leave = RunWithInput(
      {ZEVO_API_PROGRAM, "--root", tree_, "exec", "--", "/bin/sed", "-i",
       "s/^administrators:x:1002:admin$/administrators:x:1002:/", "/etc/group"},
      "");
  ASSERT_EQ(leave.exitCode, 0) << leave.err;
  ASSERT_EQ(TreeFile("/etc/group").find(":admin\n"), std::string::npos) << TreeFile("/etc/group");
  const Reply read = first->Get("/api/list");
  EXPECT_EQ(read.status, 403) << read.body;
  const std::string smbConf = TreeFile("/etc/samba/smb.conf");
  const Reply set = first->Smb(3, "set", R"({"workgroup":"OFFICE"})");
  EXPECT_EQ(set.status, 401) << set.body;
  EXPECT_EQ(TreeFile("/etc/samba/smb.conf"), smbConf);
  EXPECT_NE(server_.Log().find("session of admin from 127.0.0.1 ended: no longer an administrator"),
            std::string::npos)
      << server_.Log();

  // Its right password now answers as a wrong one, after the same wait.
  const Reply right = first->Login("admin", kNewPassword);
  const Reply wrong = first->Login("admin", "not the pass phrase");
  EXPECT_EQ(right.status, 401);
  EXPECT_EQ(right.body, wrong.body);
  EXPECT_NE(server_.Log().find("login of admin from 127.0.0.1: refused, right password but not an "
                               "administrator"),
            std::string::npos)
      << server_.Log();
}

}  // namespace
}  // namespace zevo::test
