// Every refusal of the server itself: its status, its JSON body, and the
// module not called at all (no system-log line of the module, no event-log
// line, no file changed), while the same call let through does all three.
#include <string>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using RefusalTest = ServerTest;

// A set the module refuses after logging it: if it ran, its lines show.
constexpr char kLoggedSet[] = R"({"enable_samba":"yes","workgroup":"CHANGED"})";
// A set that changes files and writes event-log lines when it runs.
constexpr char kChangingSet[] = R"({"enable_samba":false,"workgroup":"CHANGED"})";

// The rows for an unknown API, version or method change one segment of this path.
constexpr char kSetPath[] = "/api/call/ZEVO.Core.FileServ.SMB/3/set";

// What is done to a freshly logged-in client before the refused call; kGood leaves it as it is.
enum class Session { kNone, kForged, kLoggedOut, kNoToken, kWrongToken, kGood };

// One refused call. body and contentType count only for POST, since the other methods go through
// Send, which is given neither.
struct Refusal {
  const char* what;
  Session session;
  const char* method;
  const char* path;
  const char* body;
  const char* contentType;
  int status;
};

// The session and token rows carry kChangingSet, which succeeds when let through, so a call that
// slipped by would change files. Version 4 is a number that does not exist and gives 404, while 3x
// is no number and gives 400. The comment, duplicate-key, byte-order-mark and trailing-text rows
// are near-JSON that a lenient parser would take.
const Refusal kRefusals[] = {
    {"no session", Session::kNone, "POST", kSetPath, kChangingSet, "application/json", 401},
    {"a forged session", Session::kForged, "POST", kSetPath, kChangingSet, "application/json", 401},
    {"a session after logout", Session::kLoggedOut, "POST", kSetPath, kChangingSet,
     "application/json", 401},
    {"no CSRF token", Session::kNoToken, "POST", kSetPath, kChangingSet, "application/json", 403},
    {"a wrong CSRF token", Session::kWrongToken, "POST", kSetPath, kChangingSet,
     "application/json", 403},
    {"no such method", Session::kGood, "POST", "/api/call/ZEVO.Core.FileServ.SMB/3/sett",
     kLoggedSet, "application/json", 404},
    {"no such version", Session::kGood, "POST", "/api/call/ZEVO.Core.FileServ.SMB/4/set",
     kLoggedSet, "application/json", 404},
    {"no such API", Session::kGood, "POST", "/api/call/ZEVO.Core.FileServ.NFS/3/set", kLoggedSet,
     "application/json", 404},
    {"a version that is not a number", Session::kGood, "POST",
     "/api/call/ZEVO.Core.FileServ.SMB/3x/set", kLoggedSet, "application/json", 400},
    {"a body that is not JSON", Session::kGood, "POST", kSetPath, "{enable_samba:false}",
     "application/json", 400},
    {"trailing text after the JSON", Session::kGood, "POST", kSetPath, "{\"enable_samba\":1} x",
     "application/json", 400},
    {"duplicate keys", Session::kGood, "POST", kSetPath,
     "{\"enable_samba\":false,\"enable_samba\":true}", "application/json", 400},
    {"a block comment", Session::kGood, "POST", kSetPath, "{\"enable_samba\":false /*c*/}",
     "application/json", 400},
    {"a line comment", Session::kGood, "POST", kSetPath, "{\"enable_samba\":false //c\n}",
     "application/json", 400},
    {"a byte-order mark", Session::kGood, "POST", kSetPath, "\xEF\xBB\xBF{\"enable_samba\":false}",
     "application/json", 400},
    {"a body that is not application/json", Session::kGood, "POST", kSetPath, kChangingSet,
     "text/plain", 415},
    {"another method", Session::kGood, "GET", kSetPath, "", "", 405},
    {"another method", Session::kGood, "DELETE", kSetPath, "", "", 405},
    {"another method", Session::kGood, "PUT", kSetPath, "", "", 405},
};

TEST_F(RefusalTest, EveryRefusalLeavesTheModuleUncalled) {
  StartServer();
  // Taken after the start, so what the server writes while starting does not count as a change.
  const std::string smbConf = TreeFile("/etc/samba/smb.conf");
  const std::string events = TreeFile("/var/log/zevo/event.log");

  for (const Refusal& refusal : kRefusals) {
    // A new login for each row, because the cases below damage or end the session they use.
    auto client = AdminClient();
    switch (refusal.session) {
      case Session::kNone: client->cookie.clear(); break;
      // The CSRF token stays genuine, so the made-up cookie is the only thing wrong.
      case Session::kForged: client->cookie = "zevo_session=" + std::string(64, 'a'); break;
      case Session::kLoggedOut: ASSERT_EQ(client->Post("/api/logout", "").status, 200); break;
      case Session::kNoToken: client->csrfToken.clear(); break;
      // Changes one character and keeps the length: a leading a becomes b, anything else becomes
      // a, so the result always differs from the real token.
      case Session::kWrongToken: client->csrfToken[0] = client->csrfToken[0] == 'a' ? 'b' : 'a'; break;
      case Session::kGood: break;
    }
    const std::string method = refusal.method;
    const Reply reply = method == "POST"
                            ? client->Post(refusal.path, refusal.body, refusal.contentType)
                            : client->Send(method, refusal.path);
    EXPECT_EQ(reply.status, refusal.status) << refusal.what << ": " << reply.body;
    EXPECT_EQ(reply.Header("Content-Type"), "application/json") << refusal.what;
    // A missing member reads as null, so a reply without success or without a textual reason fails
    // here.
    EXPECT_EQ(reply.json["success"], false) << refusal.what << ": " << reply.body;
    EXPECT_TRUE(reply.json["error"]["reason"].isString()) << refusal.what << ": " << reply.body;
    if (refusal.status == 405) {
      EXPECT_EQ(reply.Header("Allow"), "POST") << refusal.what;
    }
  }

  // Checked once after all the rows, since the log line of a module run in any of them would still
  // be there.
  EXPECT_TRUE(ModuleLogLines().empty()) << server_.Log();
  EXPECT_TRUE(LogLinesWith("call by").empty()) << server_.Log();
  EXPECT_EQ(TreeFile("/etc/samba/smb.conf"), smbConf);
  EXPECT_EQ(TreeFile("/var/log/zevo/event.log"), events);

  // The same calls let through leave every trace the checks above look for.
  auto client = AdminClient();
  // The module itself refuses this set, and its lines prove that the empty-log check above can
  // fail; the second set does the same for the two files.
  EXPECT_EQ(client->Post(kSetPath, kLoggedSet).body, "{\"success\":false,\"error\":{\"code\":2001}}");
  EXPECT_FALSE(ModuleLogLines().empty()) << server_.Log();
  EXPECT_EQ(client->Post(kSetPath, kChangingSet).body, "{\"success\":true,\"data\":null}");
  EXPECT_NE(TreeFile("/etc/samba/smb.conf"), smbConf);
  EXPECT_NE(TreeFile("/var/log/zevo/event.log"), events);
}

TEST_F(RefusalTest, ABodyOver64KiBOrOfNoStatedLengthIsNotRead) {
  StartServer();
  auto client = AdminClient();
  // Spaces after the JSON value are valid, so the size is the only thing wrong: 44 + 65536 = 65580
  // bytes.
  const std::string padding(64 * 1024, ' ');
  const Reply tooLarge = client->Post(kSetPath, std::string(kLoggedSet) + padding);
  EXPECT_EQ(tooLarge.status, 413) << tooLarge.body;
  EXPECT_EQ(tooLarge.json["success"], false) << tooLarge.body;
  EXPECT_TRUE(ModuleLogLines().empty()) << server_.Log();

  // A body that states no length is not read at all, however small (a
  // chunked one is dropped up to 1 MiB, so the client sees the refusal),
  // and the connection closes after the refusal.
  const Reply chunked = client->PostChunked(kSetPath, kLoggedSet);
  EXPECT_EQ(chunked.status, 411) << chunked.body;
  EXPECT_EQ(chunked.json["success"], false) << chunked.body;
  // Chunked and too large still gives 411, so the absent length is judged before the size.
  const Reply largeChunked = client->PostChunked(kSetPath, std::string(kLoggedSet) + padding);
  EXPECT_EQ(largeChunked.status, 411) << largeChunked.body;
  EXPECT_TRUE(ModuleLogLines().empty()) << server_.Log();

  // Just under the limit is a call like any other.
  const std::string body = std::string(kLoggedSet);
  // Fills the 44 bytes up with 65492 spaces to exactly 65536, so a body of 64 KiB itself is still
  // accepted.
  const Reply fits = client->Post(kSetPath, body + std::string(64 * 1024 - body.size(), ' '));
  // 200 although the module refuses this set: its own refusals travel in the body, while the HTTP
  // status tells that the call got through.
  EXPECT_EQ(fits.status, 200) << fits.body;
}

TEST_F(RefusalTest, OtherApiPathsAndMethodsAreRefusedInJson) {
  StartServer();
  auto client = AdminClient();
  // allow is empty where a 404 is due, as an unknown path has no method to offer. The last row
  // lacks the method segment of a call and is a 404 too.
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* allow;
  } cases[] = {
      {"GET", "/api/login", 405, "POST"},   {"GET", "/api/logout", 405, "POST"},
      {"POST", "/api/list", 405, "GET"},    {"DELETE", "/api/health", 405, "GET"},
      {"GET", "/api/nothing", 404, ""},     {"POST", "/api/nothing", 404, ""},
      {"GET", "/api/call/ZEVO.Core.FileServ.SMB/3", 404, ""},
  };
  for (const auto& c : cases) {
    const std::string method = c.method;
    const Reply reply = method == "POST" ? client->Post(c.path, "") : client->Send(method, c.path);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(reply.json["success"], false) << c.method << " " << c.path << ": " << reply.body;
    EXPECT_EQ(reply.Header("Allow"), c.allow) << c.method << " " << c.path;
  }
  // The table is only for those logged in.
  EXPECT_EQ(Client()->Get("/api/list").status, 401);
}

}  // namespace
}  // namespace zevo::test
