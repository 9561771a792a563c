// Calls through the server: the reply line of `zevo-api call`, a set that
// changes the tree, the module's faults, the table, the health check, the
// appliance's host name, a kept get, and the system-log line of every call
// that may change the system.
#include <time.h>
#include <unistd.h>

#include <string>

#include "tests/support/process.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using CallTest = ServerTest;

constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";

TEST_F(CallTest, HealthAnswersWithoutALogin) {
  StartServer();
  const Reply reply = Client()->Get("/api/health");
  EXPECT_EQ(reply.status, 200);
  // The whole body is compared, so another field in the health answer fails this test.
  EXPECT_EQ(reply.body, "{\"success\":true}");
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
}

TEST_F(CallTest, ApplianceNamesTheHostWithoutALogin) {
  StartServer();
  const Reply reply = Client()->Get("/api/appliance");
  EXPECT_EQ(reply.status, 200);
  // The zeroed array and the length one short keep the name terminated, as gethostname need not
  // end a name it cuts off.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(reply.json["data"]["host_name"].asString(), host) << reply.body;
  // The path exists for GET, so another method gives 405 and not 404.
  EXPECT_EQ(Client()->Post("/api/appliance", "{}").status, 405);
}

TEST_F(CallTest, GetInEveryVersionAnswersTheLineOfZevoApiCall) {
  StartServer();
  auto client = AdminClient();
  for (int version = 1; version <= 3; ++version) {
    const Reply reply = client->Smb(version, "get");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.Header("Content-Type"), "application/json");
    // The program runs on the same tree as the server, so both replies describe the same settings
    // and can be compared byte for byte. The program ends its line with a newline that the HTTP
    // body lacks, hence the "\n" added below.
    const ProcessResult line = RunProcess(
        {ZEVO_API_PROGRAM, "--root", tree_, "call", kSmb, std::to_string(version), "get"});
    EXPECT_EQ(line.exitCode, 0) << line.err;
    EXPECT_EQ(reply.body + "\n", line.out) << "version " << version;
  }
  // Checked after the loop, so it covers the gets of all three versions.
  EXPECT_TRUE(LogLinesWith("call by").empty()) << "gets are not logged: " << server_.Log();
}

TEST_F(CallTest, ASetChangesTheTreeAndIsLoggedWithoutItsParameters) {
  StartServer();
  auto client = AdminClient();
  const std::string before = TreeFile("/etc/samba/smbinfo.conf");
  const Reply set =
      client->Smb(3, "set", R"({"enable_samba":false,"enable_dirsort":true,"enable_msdfs":true})");
  EXPECT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.body, "{\"success\":true,\"data\":null}");
  const std::string after = TreeFile("/etc/samba/smbinfo.conf");
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("dirsort"), std::string::npos) << after;

  // Set through version 3 and read through version 2: the versions must share the stored settings,
  // not keep their own.
  const Reply get = client->Smb(2, "get");
  EXPECT_EQ(get.json["data"]["enable_dirsort"], true) << get.body;
  EXPECT_EQ(get.json["data"]["enable_msdfs"], true) << get.body;
  EXPECT_EQ(get.json["data"]["enable_samba"], false) << get.body;

  const auto logged = LogLinesWith("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: success");
  EXPECT_EQ(logged.size(), 1u) << server_.Log();
  // Searches the whole log, not just the call's line, so a parameter written anywhere else in it
  // fails too.
  EXPECT_EQ(server_.Log().find("enable_dirsort"), std::string::npos) << server_.Log();
}

// A get the server answers from the reply it keeps passes the same checks
// as any call, carries its own call id, and gives way to the next set.
TEST_F(CallTest, AKeptGetPassesEveryCheckAndGivesWayToASet) {
  StartServer();
  auto client = AdminClient();
  // This reply is the reference for the body and call id compared below, so a failure here ends
  // the test.
  const Reply first = client->Smb(3, "get");
  ASSERT_EQ(first.status, 200) << first.body;
  const struct timespec pause = {0, 150 * 1000 * 1000};  // past the racy window
  // Waits 150 ms (tv_nsec counts nanoseconds). The get after the pause is the one whose reply is
  // kept, and the third get is the one answered from it.
  nanosleep(&pause, nullptr);
  ASSERT_EQ(client->Smb(3, "get").body, first.body);  // kept from here on
  const Reply kept = client->Smb(3, "get");
  EXPECT_EQ(kept.body, first.body);
  EXPECT_EQ(kept.Header("Content-Type"), "application/json");
  EXPECT_NE(kept.Header("X-Call-Id"), first.Header("X-Call-Id"));
  // The inequality above would also hold for a missing header, which reads as "", so the length is
  // checked as well.
  EXPECT_EQ(kept.Header("X-Call-Id").size(), 16u);

  struct Refused {
    const char* title;
    std::string cookie, token, body;
    int status;
  };
  // Each row spoils one thing and leaves the others right, so the status tells which check
  // refused: 401 for the session, 403 for the token, 400 for the body. The empty body of the first
  // four rows is valid and means no parameters.
  const Refused kRefused[] = {
      {"no session", "", client->csrfToken, "", 401},
      {"an unknown session", "zevo_session=0123", client->csrfToken, "", 401},
      {"no CSRF token", client->cookie, "", "", 403},
      {"a wrong CSRF token", client->cookie, "wrong", "", 403},
      {"a body that is not JSON", client->cookie, client->csrfToken, "{", 400},
  };
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.title);
    // A client of its own carries the forged session, so the logged-in one stays usable for the
    // set below.
    ApiClient other(server_.port());
    other.cookie = r.cookie;
    other.csrfToken = r.token;
    EXPECT_EQ(other.Smb(3, "get", r.body).status, r.status);
  }
  // Uses Call because Smb takes the version as an int and could not send "x".
  EXPECT_EQ(client->Call(kSmb, "x", "get").status, 400);  // the version must be a number

  const Reply set = client->Smb(3, "set", R"({"enable_samba":false,"enable_msdfs":true})");
  ASSERT_EQ(set.status, 200) << set.body;
  // Asked straight after the set, with no pause: the kept reply has to give way at once, not after
  // some time.
  const Reply after = client->Smb(3, "get");
  EXPECT_EQ(after.json["data"]["enable_msdfs"], true) << after.body;
  EXPECT_EQ(after.json["data"]["enable_samba"], false) << after.body;
}

// An error of the module travels in the body with status 200, so a caller must look at "success"
// and not at the HTTP status alone. The log line carries the same code, 2001.
TEST_F(CallTest, AModuleErrorIsStillTheCallsReplyLine) {
  StartServer();
  auto client = AdminClient();
  const Reply reply = client->Smb(1, "set", R"({"workgroup":""})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"success\":false,\"error\":{\"code\":2001}}");
  EXPECT_EQ(LogLinesWith("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 1 set: error 2001").size(), 1u)
      << server_.Log();
}

TEST_F(CallTest, CleanCacheIsLogged) {
  StartServer();
  auto client = AdminClient();
  const Reply reply = client->Smb(2, "clean_cache");
  EXPECT_EQ(reply.status, 200) << reply.body;
  // Either outcome is accepted, as long as the reply states one. The log text searched for below
  // stops after "clean_cache: " for the same reason.
  EXPECT_TRUE(reply.json["success"].isBool()) << reply.body;
  EXPECT_EQ(LogLinesWith("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 2 clean_cache: ").size(), 1u)
      << server_.Log();
}

// Runs the faulty methods one after another on a single server, then calls echo on it. The good
// replies at the end show that a fault costs its own call and not the server.
TEST_F(CallTest, AModuleThatMisbehavesGives500AndTheServerCarriesOn) {
  StartServer(kServerTestModule);
  auto client = AdminClient();
  const struct {
    const char* method;
    const char* reason;
  } cases[] = {
      {"throw", "the module threw an exception: thrown by the module"},
      {"silent", "the module answered 0 times instead of once"},
      {"twice", "the module answered 2 times instead of once"},
  };
  for (const auto& c : cases) {
    const Reply reply = client->Call("ZEVO.Test.Server", "1", c.method);
    EXPECT_EQ(reply.status, 500) << c.method;
    EXPECT_EQ(reply.json["success"], false) << c.method;
    EXPECT_EQ(reply.json["error"]["reason"], c.reason) << reply.body;
  }
  const Reply echo = client->Call("ZEVO.Test.Server", "1", "echo", R"({"kept":[1,2]})");
  EXPECT_EQ(echo.body, R"({"success":true,"data":{"kept":[1,2]}})");
  // An empty body reaches the module as absent parameters, which echo reports as "absent", not as
  // null or an empty object.
  const Reply noParams = client->Call("ZEVO.Test.Server", "1", "echo");
  EXPECT_EQ(noParams.body, R"({"success":true,"data":"absent"})") << "an empty body: no parameters";
}

TEST_F(CallTest, ListShowsTheRowsOfTheTable) {
  StartServer();
  auto client = AdminClient();
  const Reply reply = client->Get("/api/list");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json::Value& rows = reply.json["data"];
  // Stops the test on a wrong count, as rows[0] is read next. The 9 has to follow when a method is
  // added to the table or removed.
  ASSERT_EQ(rows.size(), 9u) << reply.body;
  EXPECT_EQ(rows[0]["api"], kSmb);
  EXPECT_TRUE(rows[0]["version"].isInt());
  EXPECT_TRUE(rows[0]["method"].isString());
  // The current version is the highest with a get: the page and Ansible
  // use the rows marked so.
  for (const Json::Value& row : rows) {
    // Checks both directions: rows of version 3 must carry true and the others false. A row
    // without "current" fails too, since null does not equal false.
    EXPECT_EQ(row["current"], row["version"] == 3) << row.toStyledString();
  }
}


TEST_F(CallTest, DescribeServesTheKeysOfEachVersionToALoggedInClient) {
  StartServer();
  // The same path answers 200 below, so the 401 comes from the missing login and not from the
  // path.
  EXPECT_EQ(Client()->Get("/api/describe/ZEVO.Core.FileServ.SMB/3").status, 401);
  auto client = AdminClient();
  for (int version = 1; version <= 3; ++version) {
    const Reply reply =
        client->Get("/api/describe/ZEVO.Core.FileServ.SMB/" + std::to_string(version));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["success"], true);
    EXPECT_EQ(reply.json["data"]["api"], kSmb);
    EXPECT_EQ(reply.json["data"]["version"], version);
    EXPECT_TRUE(reply.json["data"]["keys"].isArray());
    // rfind with position 0 matches just at the start of the body. This pins the order of the
    // members in the text, "success" before "data", which the parsed JSON cannot show.
    EXPECT_EQ(reply.body.rfind(R"({"success":true,"data":)", 0), 0u) << reply.body;
  }
  // Versions outside 1 to 3, a version with a leading zero, one that is not a number, an API from
  // the module this test does not name, and a path with no version. "03" must give 404 although it
  // would read as the number 3.
  for (const char* path : {"/api/describe/ZEVO.Core.FileServ.SMB/4",
                           "/api/describe/ZEVO.Core.FileServ.SMB/0",
                           "/api/describe/ZEVO.Core.FileServ.SMB/03",
                           "/api/describe/ZEVO.Core.FileServ.SMB/x",
                           "/api/describe/ZEVO.Test.Server/1", "/api/describe/ZEVO.Core.FileServ.SMB"}) {
    const Reply reply = client->Get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.json["success"], false) << path;
  }
  // Sent with a valid session and token, so the 405 is about the method.
  EXPECT_EQ(client->Post("/api/describe/ZEVO.Core.FileServ.SMB/3", "").status, 405);
}

}  // namespace
}  // namespace zevo::test
