// POST /api/preview/... through the server: the answer of `zevo-api
// preview`, the refusals of /api/call, and previews of every kind of set and
// of clean_cache leaving every byte of the tree and every running daemon as
// they were, while the server's own calls still act for real.
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/file_text.h"
#include "tests/server/server_fixture.h"
#include "tests/preview/tree_state.h"

namespace zevo::test {
namespace {

constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";
constexpr char kDoneWhenParams[] = R"({"enable_samba":true,"smb_max_protocol":2})";

std::string PreviewPath(int version, const std::string& method) {
  return std::string("/api/preview/") + kSmb + "/" + std::to_string(version) + "/" + method;
}

constexpr const char* kDaemons[] = {"smbd", "nmbd", "winbindd"};

class ServerPreviewTest : public ServerTest {
 protected:
  // The module stops only smbd (enable_samba off); the daemons a test
  // started are ended here by their pids, whatever the test's outcome.
  void TearDown() override {
    for (const char* daemon : kDaemons) {
      const std::string pid = FileText(tree_ + "/run/samba/" + daemon + ".pid");
      if (!pid.empty()) (void)kill(std::stoi(pid), SIGTERM);
    }
    ServerTest::TearDown();
  }

  void StartPreviewServer() { StartServer(kSmbModule, {}, {"--preview-program", ZEVO_API_PROGRAM}); }

  // Main pid of each of the three services, and the placeholder daemons'
  // journals of the signals they were sent.
  std::string DaemonState() const {
    std::string state;
    for (const char* daemon : kDaemons) {
      const std::string pid = FileText(tree_ + "/run/samba/" + daemon + ".pid");
      state += std::string(daemon) + " " + pid + " alive " +
               std::to_string(!pid.empty() && kill(std::stoi(pid), 0) == 0) + "\n";
    }
    for (const char* service : {"samba", "nmbd", "winbindd"}) {
      state += std::string(service) + " journal [" +
               FileText(tree_ + "/var/log/zevo/" + service + ".journal") + "]\n";
    }
    return state;
  }
};

TEST_F(ServerPreviewTest, AnswersTheLineOfZevoApiPreview) {
  StartPreviewServer();
  auto client = AdminClient();
  const Reply reply = client->Post(PreviewPath(3, "set"), kDoneWhenParams);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  EXPECT_EQ(reply.json["data"]["clients"], "disconnected") << reply.body;
  EXPECT_NE(reply.body.find("+   max protocol = SMB2_10"), std::string::npos) << reply.body;

  const ProcessResult line = RunProcess(
      {ZEVO_API_PROGRAM, "--root", tree_, "preview", kSmb, "3", "set", kDoneWhenParams});
  EXPECT_EQ(line.exitCode, 0) << line.err;
  EXPECT_EQ(reply.body + "\n", line.out);
}

// zevo-api serve itself, logins through PAM on the tree's accounts: each
// preview runs in the server's own executable.
TEST_F(ServerPreviewTest, TheRealServerPreviewsInItsOwnExecutable) {
  constexpr char kPassword[] = "a long enough pass phrase";
  const ProcessResult passwd = RunWithInput(
      {ZEVO_API_PROGRAM, "--root", tree_, "passwd", "admin"}, std::string(kPassword) + "\n");
  ASSERT_EQ(passwd.exitCode, 0) << passwd.err;
  std::string error;
  ASSERT_TRUE(server_.Start(
      {ZEVO_API_PROGRAM, "--root", tree_, "serve", "--listen", "127.0.0.1:0"}, {}, &error))
      << error;
  auto client = Client();
  ASSERT_EQ(client->Login("admin", kPassword).status, 200);
  const TreeState before = ReadTreeState(tree_);
  const Reply reply = client->Post(PreviewPath(3, "set"), kDoneWhenParams);
  ASSERT_EQ(reply.status, 200) << reply.body << server_.Log();
  EXPECT_EQ(reply.json["data"]["services"][0]["action"], "restart") << reply.body;
  EXPECT_EQ(reply.json["data"]["clients"], "disconnected") << reply.body;
  EXPECT_EQ(DescribeDifferences(before, ReadTreeState(tree_)), "");
}

// The parameters reach the module whole (they travel on the child's stdin),
// and a module that fails the preview gives 500 with the child's reason.
TEST_F(ServerPreviewTest, ParametersArriveWholeAndAModuleFaultIs500) {
  StartServer(kServerTestModule, {}, {"--preview-program", ZEVO_API_PROGRAM});
  auto client = AdminClient();
  const std::string params = R"({"kept":[1,2],"text":"a \"quoted\" line\nand more"})";
  const Reply echo = client->Post("/api/preview/ZEVO.Test.Server/1/echo", params);
  ASSERT_EQ(echo.status, 200) << echo.body;
  EXPECT_EQ(echo.json["data"]["reply"]["data"], ParseJson(params)) << echo.body;
  const Reply none = client->Post("/api/preview/ZEVO.Test.Server/1/echo", "");
  EXPECT_EQ(none.json["data"]["reply"]["data"], "absent") << none.body;

  const Reply thrown = client->Post("/api/preview/ZEVO.Test.Server/1/throw", "");
  EXPECT_EQ(thrown.status, 500) << thrown.body;
  EXPECT_NE(thrown.json["error"]["reason"].asString().find("thrown by the module"),
            std::string::npos)
      << thrown.body;
}

TEST_F(ServerPreviewTest, RefusesAsACallWould) {
  StartPreviewServer();
  auto client = AdminClient();
  const std::string path = PreviewPath(3, "set");
  const struct {
    const char* name;
    int status;
    Reply reply;
  } cases[] = {
      {"not logged in", 401, Client()->Post(path, kDoneWhenParams)},
      {"no CSRF token",
       403,
       [&] {
         ApiClient forged(server_.port());
         forged.cookie = client->cookie;
         return forged.Post(path, kDoneWhenParams);
       }()},
      {"not JSON", 415, client->Post(path, kDoneWhenParams, "text/plain")},
      {"bad JSON", 400, client->Post(path, "{bad")},
      {"version not a number", 400, client->Post(std::string("/api/preview/") + kSmb + "/3x/set", kDoneWhenParams)},
      {"no such method", 404, client->Post(PreviewPath(3, "nosuch"), "")},
      {"GET", 405, client->Get(path)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.name << ": " << c.reply.body;
    EXPECT_EQ(c.reply.json["success"], false) << c.name;
  }
}

TEST_F(ServerPreviewTest, EveryKindOfChangeLeavesTheTreeAndTheDaemonsAsTheyWere) {
  StartPreviewServer();
  auto client = AdminClient();
  // A real workgroup change starts all three daemons (placeholders).
  const Reply started = client->Smb(3, "set", R"({"enable_samba":true,"workgroup":"RUNNING"})");
  ASSERT_EQ(started.body, R"({"success":true,"data":null})");
  const TreeState treeBefore = ReadTreeState(tree_);
  const std::string daemonsBefore = DaemonState();
  ASSERT_EQ(daemonsBefore.find("alive 0"), std::string::npos) << daemonsBefore;

  const struct {
    int version;
    const char* method;
    const char* params;
    const char* service;  // the first service action the answer lists, "" for none
  } previews[] = {
      {3, "set", R"({"enable_samba":true,"workgroup":"OTHER"})", "restart nmbd"},
      {3, "set", R"({"enable_samba":true,"wins":"10.1.2.3"})", "restart nmbd"},
      {3, "set", R"({"enable_samba":true,"smb_min_protocol":1,"smb_max_protocol":2})",
       "restart samba"},
      {2, "set", R"({"enable_samba":true,"enable_smb2":false})", "reload samba"},
      {3, "set", R"({"enable_samba":true,"enable_op_lock":false})", "restart samba"},
      {3, "set", R"({"enable_samba":true,"enable_local_master_browser":false})", "restart nmbd"},
      {3, "set", R"({"enable_samba":true,"enable_msdfs":true,"enable_enhance_log":true})",
       "reload samba"},
      {3, "set", R"({"enable_samba":true,"enable_smb2_leases":false})", "restart samba"},
      {3, "set", R"({"enable_samba":true,"enable_vetofile":true,"vetofile":"/*.tmp/"})",
       "restart samba"},
      {3, "set", R"({"enable_samba":false})", "stop samba"},
      {3, "set", R"({"enable_samba":true,"workgroup":"RUNNING"})", ""},
      {3, "set", "{\"enable_samba\":true,\"workgroup\":\"A\\nB\"}", ""},
      {1, "clean_cache", "", "pause samba"},
      {3, "clean_cache", "", "pause samba"},
  };
  for (const auto& p : previews) {
    SCOPED_TRACE(std::to_string(p.version) + " " + p.method + " " + p.params);
    const Reply reply = client->Post(PreviewPath(p.version, p.method), p.params);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json::Value& services = reply.json["data"]["services"];
    const std::string first =
        services.empty() ? ""
                         : services[0]["action"].asString() + " " + services[0]["service"].asString();
    EXPECT_EQ(first, p.service) << reply.body;
    EXPECT_EQ(DescribeDifferences(treeBefore, ReadTreeState(tree_)), "");
    EXPECT_EQ(DaemonState(), daemonsBefore);
  }

  // The server's own calls still act: a real restart gives smbd a new pid.
  const std::string smbdBefore = FileText(tree_ + "/run/samba/smbd.pid");
  EXPECT_EQ(client->Smb(3, "set", R"({"enable_samba":true,"enable_smb2_leases":false})").body,
            R"({"success":true,"data":null})");
  EXPECT_NE(FileText(tree_ + "/run/samba/smbd.pid"), smbdBefore);
  EXPECT_NE(FileText(tree_ + "/etc/samba/smbinfo.conf").find("smb2 leases=no"),
            std::string::npos);
  EXPECT_EQ(client->Smb(3, "set", R"({"enable_samba":false})").body,
            R"({"success":true,"data":null})");
}

}  // namespace
}  // namespace zevo::test
