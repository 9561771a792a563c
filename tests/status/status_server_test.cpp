// GET /api/status, GET /api/log and the X-Call-Id of calls and previews
// through the server, the lines of a call in its history entry (from the
// server and from `zevo-api call`), and `zevo-api status`.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch/reply_line.h"
#include "tests/server/server_fixture.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";
// Refused (2001) with "Protocol range is empty" (line 1013).
constexpr char kEmptyRange[] = R"({"enable_samba":false,"smb_min_protocol":3,"smb_max_protocol":1})";

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool IsCallId(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The "line" members of `lines`, joined by line breaks.
std::string Texts(const Json::Value& lines) {
  std::string texts;
  for (const Json::Value& line : lines) texts += line["line"].asString() + "\n";
  return texts;
}

// The meaning the server gave the first of `lines` that begins with
// `start`; null when none does or it has none.
Json::Value MeaningOf(const Json::Value& lines, const std::string& start) {
  for (const Json::Value& line : lines) {
    if (line["line"].asString().rfind(start, 0) == 0) return line["meaning"];
  }
  return Json::Value();
}

class StatusServerTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    BeforeTheServer();
    StartServer(kSmbModule, environment_, {"--preview-program", ZEVO_API_PROGRAM});
    admin_ = AdminClient();
  }
  // What a test puts into the tree before the server's sandbox exists.
  virtual void BeforeTheServer() {}
  // The placeholder daemons a test started end here by their pids.
  void TearDown() override {
    admin_.reset();
    for (const char* daemon : {"smbd", "nmbd", "winbindd"}) {
      const std::string pid = ReadText(tree_ + "/run/samba/" + daemon + ".pid");
      if (!pid.empty()) (void)kill(std::stoi(pid), SIGTERM);
    }
    ServerTest::TearDown();
  }

  // A program at `path` of the appliance, seen through the tree's overlay.
  void PutProgram(const std::string& path, const std::string& body) {
    const std::string file = tree_ + path;
    ASSERT_EQ(system(("mkdir -p \"$(dirname '" + file + "')\"").c_str()), 0);
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(chmod(file.c_str(), 0755), 0);
  }

  Json::Value Status() {
    const Reply reply = admin_->Get("/api/status");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json["data"];
  }

  Json::Value NewestEntry() {
    const Reply list = admin_->Get("/api/history?limit=1");
    EXPECT_EQ(list.status, 200) << list.body;
    const Reply entry =
        admin_->Get("/api/history/" + list.json["data"]["entries"][0]["id"].asString());
    EXPECT_EQ(entry.status, 200) << entry.body;
    return entry.json["data"];
  }

  std::vector<std::string> environment_;
  std::unique_ptr<ApiClient> admin_;
};

class HangingSmbstatusTest : public StatusServerTest {
 protected:
  // In the tree before the server's overlay of /usr looks into /usr/bin
  // (the status sampler runs testparm from there as the server starts): a
  // file put into an overlay's upper layer after that is not always seen.
  void BeforeTheServer() override { PutProgram("/usr/bin/smbstatus", "exec sleep 60"); }
};

TEST_F(HangingSmbstatusTest, ServicesRunningAndStoppedAndAHangingSmbstatus) {
  EXPECT_EQ(Client()->Get("/api/status").status, 401);

  Json::Value status = Status();
  ASSERT_EQ(status["services"].size(), 3u);
  const char* names[] = {"samba", "nmbd", "winbindd"};
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    EXPECT_EQ(status["services"][i]["name"], names[i]);
    EXPECT_TRUE(status["services"][i]["enabled"].asBool());  // as the sample has it
    EXPECT_FALSE(status["services"][i]["running"].asBool());
  }
  EXPECT_EQ(status["clients"]["reason"], "the file service (smbd) is not running");

  // A workgroup change with the service on restarts all three.
  // The databases that a real smbd makes and smbstatus then reads.
  for (const char* name : {"smbXsrv_session_global.tdb", "smbXsrv_tcon_global.tdb", "names.tdb"}) {
    std::ofstream(tree_ + "/run/samba/" + name) << "";
  }
  ASSERT_EQ(admin_->Smb(3, "set", R"({"enable_samba":true,"workgroup":"OFFICE"})").body,
            R"({"success":true,"data":null})");
  status = Status();
  for (const Json::Value& service : status["services"]) {
    EXPECT_TRUE(service["running"].asBool()) << dispatch::CompactJson(service);
    EXPECT_TRUE(service["pid"].isInt()) << dispatch::CompactJson(service);
    EXPECT_TRUE(service["since"].isString()) << dispatch::CompactJson(service);
  }
  EXPECT_EQ(status["services"][0]["pid"].asInt(),
            std::stoi(ReadText(tree_ + "/run/samba/smbd.pid")));
  EXPECT_FALSE(status["clients"]["known"].asBool());
  EXPECT_EQ(status["clients"]["reason"], "smbstatus did not answer within 2000 ms");

  // The command line answers the same, from the same tree.
  const ProcessResult cli = RunProcess({ZEVO_API_PROGRAM, "--root", tree_, "status"});
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  const Json::Value line = ParseJson(cli.out);
  EXPECT_EQ(dispatch::CompactJson(line["data"]["services"]), dispatch::CompactJson(status["services"]));

  ASSERT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false})").status, 200);
  EXPECT_FALSE(Status()["services"][0]["running"].asBool());
}

// POST /api/services/{name}/start starts a daemon switched on but not
// running, and only such a one; the status then names the newest change of
// the settings, which the start is not.
TEST_F(StatusServerTest, AStoppedDaemonIsStartedAndNothingElse) {
  EXPECT_TRUE(Status()["settings_change"].isNull());
  const struct {
    const char* what;
    const char* path;
    int status;
  } refusals[] = {
      {"another name", "/api/services/sshd/start", 404},
      {"a name of a path's form", "/api/services/..%2Fsamba/start", 404},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(admin_->Post(refusal.path, "").status, refusal.status) << refusal.what;
  }
  const std::string token = admin_->csrfToken;
  admin_->csrfToken.clear();
  EXPECT_EQ(admin_->Post("/api/services/nmbd/start", "").status, 403);
  admin_->csrfToken = token;
  EXPECT_FALSE(Status()["services"][1]["running"].asBool());

  const Reply started = admin_->Post("/api/services/nmbd/start", "");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_TRUE(Status()["services"][1]["running"].asBool());
  const Reply lines = admin_->Get("/api/log?call=" + started.Header("X-Call-Id"));
  EXPECT_NE(Texts(lines.json["data"]["lines"]).find("start of nmbd by admin from 127.0.0.1: success"),
            std::string::npos) << lines.body;
  const Reply again = admin_->Post("/api/services/nmbd/start", "");
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_NE(again.body.find("runs already"), std::string::npos) << again.body;

  // Switched off, a daemon is the settings' to start.
  ASSERT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false})").status, 200);
  const Reply off = admin_->Post("/api/services/samba/start", "");
  EXPECT_EQ(off.status, 409) << off.body;
  EXPECT_NE(off.body.find("switched off"), std::string::npos) << off.body;
  const Json::Value change = Status()["settings_change"];
  EXPECT_EQ(change["method"], "set") << dispatch::CompactJson(change);
  EXPECT_EQ(change["user"], "admin");
  EXPECT_EQ(change["entry"], NewestEntry()["id"]);
}

// A refused value: the reply's body is the module's line as ever, its
// X-Call-Id names the lines that say why, in the log and in the history.
TEST_F(StatusServerTest, ARefusedCallHasItsReasonInTheLogAndTheHistory) {
  const Reply reply = admin_->Smb(3, "set", kEmptyRange);
  EXPECT_EQ(reply.body, R"({"success":false,"error":{"code":2001}})");
  const std::string id = reply.Header("X-Call-Id");
  ASSERT_TRUE(IsCallId(id)) << id;

  const Reply lines = admin_->Get("/api/log?call=" + id);
  ASSERT_EQ(lines.status, 200) << lines.body;
  const std::string texts = Texts(lines.json["data"]["lines"]);
  EXPECT_NE(texts.find("ZEVO.Core.FileServ.SMB:1013 "), std::string::npos) << texts;
  EXPECT_NE(texts.find("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: error 2001"),
            std::string::npos) << texts;
  for (const Json::Value& line : lines.json["data"]["lines"]) EXPECT_EQ(line["call"], id);
  // What the lines mean, from the server: the refusal names its keys, the
  // request line says it is one, the server's own line is the call's.
  const Json::Value range = MeaningOf(lines.json["data"]["lines"], "ZEVO.Core.FileServ.SMB:1013 ");
  EXPECT_EQ(dispatch::CompactJson(range["keys"]), R"(["smb_min_protocol","smb_max_protocol"])");
  EXPECT_EQ(range["number"], 1013);
  EXPECT_EQ(MeaningOf(lines.json["data"]["lines"], "ZEVO.Core.FileServ.SMB:1160 ")["request"], true)
      << texts;
  EXPECT_EQ(MeaningOf(lines.json["data"]["lines"], "call by admin")["server"], "call");

  const Json::Value entry = NewestEntry();
  EXPECT_EQ(entry["call_id"], id);
  EXPECT_NE(Texts(entry["log"]).find("ZEVO.Core.FileServ.SMB:1013 "), std::string::npos)
      << dispatch::CompactJson(entry);
  EXPECT_EQ(MeaningOf(entry["log"], "ZEVO.Core.FileServ.SMB:1013 "), range);

  // The newest lines, newest first, and none after the newest.
  const Reply newest = admin_->Get("/api/log?limit=2");
  ASSERT_EQ(newest.status, 200) << newest.body;
  const Json::Value& first = newest.json["data"]["lines"][0];
  EXPECT_GT(first["id"].asInt64(), newest.json["data"]["lines"][1]["id"].asInt64());
  EXPECT_EQ(admin_->Get("/api/log?after=" + first["id"].asString()).json["data"]["lines"].size(),
            0u);
}

class FailingRestartTest : public StatusServerTest {
 protected:
  void SetUp() override {
    environment_ = {"ZEVO_FAULTS=VLIBServiceRestart:nmbd"};
    StatusServerTest::SetUp();
  }
};

// A failed apply: the workgroup is written, the restart of nmbd fails, and
// the call's lines say so, with the system library's error.
TEST_F(FailingRestartTest, AFailedCallHasItsReasonInTheLogAndTheHistory) {
  const Reply reply = admin_->Smb(3, "set", R"({"enable_samba":true,"workgroup":"OFFICE"})");
  EXPECT_EQ(reply.body, R"({"success":false,"error":{"code":2002}})");
  const std::string id = reply.Header("X-Call-Id");
  const std::string texts = Texts(admin_->Get("/api/log?call=" + id).json["data"]["lines"]);
  EXPECT_NE(texts.find("ZEVO.Core.FileServ.SMB:711 "), std::string::npos) << texts;
  EXPECT_NE(texts.find("[0x"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Request: "), std::string::npos) << texts;
  EXPECT_EQ(NewestEntry()["call_id"], id);
  EXPECT_EQ(Texts(NewestEntry()["log"]).find("call by admin"), std::string::npos)
      << "the server's own line comes after the entry is written";
  EXPECT_NE(Texts(NewestEntry()["log"]).find("ZEVO.Core.FileServ.SMB:711 "), std::string::npos);
  EXPECT_EQ(MeaningOf(NewestEntry()["log"], "ZEVO.Core.FileServ.SMB:711 ")["failure"],
            "restarting the name service (nmbd) failed");
  ASSERT_EQ(admin_->Smb(3, "set", R"({"enable_samba":false})").status, 200);
}

// A preview gives its run's lines and Samba's check of the files it would
// leave; the server keeps the lines under the preview's id.
TEST_F(StatusServerTest, APreviewGivesItsLinesAndSambasCheck) {
  const Reply refused =
      admin_->Post(std::string("/api/preview/") + kSmb + "/3/set", kEmptyRange);
  ASSERT_EQ(refused.status, 200) << refused.body;
  EXPECT_NE(Texts(refused.json["data"]["log"]).find(":1013 "), std::string::npos) << refused.body;
  EXPECT_EQ(MeaningOf(refused.json["data"]["log"], "ZEVO.Core.FileServ.SMB:1013 ")["number"], 1013)
      << refused.body;
  EXPECT_TRUE(refused.json["data"]["samba_check"]["ok"].asBool()) << refused.body;
  const std::string id = refused.Header("X-Call-Id");
  ASSERT_TRUE(IsCallId(id));
  EXPECT_NE(Texts(admin_->Get("/api/log?call=" + id).json["data"]["lines"]).find(":1013 "),
            std::string::npos);

  // Veto files on writes only what this Samba knows: its check is clean.
  const Reply veto = admin_->Post(std::string("/api/preview/") + kSmb + "/3/set",
                                  R"({"enable_samba":false,"enable_vetofile":true,"vetofile":"*.tmp"})");
  ASSERT_EQ(veto.status, 200) << veto.body;
  const Json::Value& check = veto.json["data"]["samba_check"];
  EXPECT_TRUE(check["ok"].asBool()) << veto.body;
  EXPECT_EQ(dispatch::CompactJson(check["messages"]).find("Unknown parameter"), std::string::npos)
      << veto.body;
}

// A change made from the shell can be explained later: its lines are in
// its history entry.
TEST_F(StatusServerTest, ACallFromTheCommandLineKeepsItsLinesInTheHistory) {
  const ProcessResult call =
      RunProcess({ZEVO_API_PROGRAM, "--root", tree_, "call", kSmb, "3", "set", kEmptyRange});
  EXPECT_EQ(call.exitCode, 1) << call.err;
  const Json::Value entry = NewestEntry();
  EXPECT_TRUE(IsCallId(entry["call_id"].asString())) << dispatch::CompactJson(entry);
  EXPECT_NE(Texts(entry["log"]).find("ZEVO.Core.FileServ.SMB:1013 "), std::string::npos)
      << dispatch::CompactJson(entry);
  // Kept as the lines were; the meaning comes from the server that shows them.
  EXPECT_EQ(MeaningOf(entry["log"], "ZEVO.Core.FileServ.SMB:1013 ")["keys"].size(), 2u);
}

TEST_F(StatusServerTest, BadLogQueriesAreRefused) {
  EXPECT_EQ(Client()->Get("/api/log").status, 401);
  const char* queries[] = {"limit=0", "limit=1001", "limit=x", "after=-1", "after=01",
                           "call=XYZ", "call=", "call=abc&limit=3", "limit=1&limit=2",
                           "since=3"};
  for (const char* query : queries) {
    EXPECT_EQ(admin_->Get(std::string("/api/log?") + query).status, 400) << query;
  }
  EXPECT_EQ(admin_->Get("/api/log?limit=1000&after=0").status, 200);
  EXPECT_EQ(admin_->Send("POST", "/api/log").status, 405);
}

}  // namespace
}  // namespace zevo::test
