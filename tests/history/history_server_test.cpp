// The history through the server: every set and clean_cache it runs is an
// entry of the logged-in user; the API lists, shows, previews and restores
// them; and no fault of the history stops the server's calls.
#include <gtest/gtest.h>
#include <json/writer.h>
#include <signal.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "dispatch/strict_json.h"
#include "history/history_database.h"
#include "tests/server/server_fixture.h"
#include "tests/support/lock_waiters.h"

namespace zevo::test {
namespace {

// The tests' server has no preview command of its own.
const std::vector<std::string> kPreviewProgram = {"--preview-program", ZEVO_API_PROGRAM};

// EXPECT_TRUE and not ASSERT_TRUE, since a fatal assertion can't return from a function with a
// result. Text that is no strict JSON marks the test failed and the caller goes on with whatever
// value holds.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(dispatch::ParseStrictJson(text, &value, &error)) << error << " in " << text;
  return value;
}

// The keys of an entry's changes, in order.
std::vector<std::string> ChangedKeys(const Json::Value& entry) {
  // An entry without "changes" gives an empty list too, because a const Json::Value answers a
  // missing key with null, and null has nothing to iterate.
  std::vector<std::string> keys;
  for (const Json::Value& change : entry["changes"]) keys.push_back(change["key"].asString());
  return keys;
}

// Each test gets a running server with the preview program and admin_, a client already logged in
// with its CSRF token. The helpers below talk to that server over HTTP, so a test that kills it
// must start a new one and replace admin_ before using them again.
class HistoryServerTest : public ServerTest {
 protected:
  // The order matters: the base is set up before a server can start in its tree, and the server
  // must answer before AdminClient can log in.
  void SetUp() override {
    ServerTest::SetUp();
    StartServer(kSmbModule, {}, kPreviewProgram);
    admin_ = AdminClient();
  }
  void TearDown() override {
    admin_.reset();  // no idle connection for the server to wait out
    ServerTest::TearDown();
  }

  // The service stays off throughout: no daemon needs to run.
  Reply Set(ApiClient& client, const std::string& params) { return client.Smb(3, "set", params); }
  // The settings as version 3 of the module reports them. A failed get is noted without ending the
  // test, and the result is then whatever "data" the reply had.
  Json::Value Settings() {
    const Reply get = admin_->Smb(3, "get");
    EXPECT_EQ(get.status, 200) << get.body;
    return get.json["data"];
  }
  // The query is appended as it stands, so it brings its own "?" and must already be escaped. Use
  // this for lists that should succeed; tests of refusals call Get themselves.
  Json::Value History(const std::string& query = "") {
    const Reply list = admin_->Get("/api/history" + query);
    EXPECT_EQ(list.status, 200) << list.body;
    return list.json["data"];
  }
  // The three sets of the tests below; their ids, oldest first.
  std::vector<std::int64_t> ThreeSets() {
    // Two users take turns so that entries can be told apart by user. The second set moves
    // workgroup from ALPHA to BETA and turns enable_dirsort off; the third touches wins alone. The
    // middle entry therefore has a change after it that a restore must undo as well.
    auto backup = Client();
    EXPECT_EQ(backup->Login("backup", "backup-password").status, 200);
    EXPECT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"ALPHA"})").status, 200);
    EXPECT_EQ(Set(*backup, R"({"enable_samba":false,"workgroup":"BETA","enable_dirsort":false})")
                  .status,
              200);
    EXPECT_EQ(Set(*admin_, R"({"enable_samba":false,"wins":"10.0.0.9"})").status, 200);
    std::vector<std::int64_t> ids;
    // The copy is needed: looping over History()["entries"] directly would leave the loop with a
    // reference into a temporary that is already destroyed.
    const Json::Value entries = History()["entries"];
    // The list comes newest first, so inserting each id at the front turns it round: entries 3, 2,
    // 1 become ids 1, 2, 3.
    for (const Json::Value& entry : entries) ids.insert(ids.begin(), entry["id"].asInt64());
    return ids;
  }
  // The three files' texts joined into one string, so that one comparison before and after a step
  // shows whether the step changed any of them.
  std::string ConfigFiles() const {
    return TreeFile("/etc/samba/smb.conf") + TreeFile("/etc/samba/smbinfo.conf") +
           TreeFile("/etc/zevoinfo.conf");
  }

  std::unique_ptr<ApiClient> admin_;
};

TEST_F(HistoryServerTest, ThreeSetsAreListedNewestFirstWithTheirChangesAndUsers) {
  const std::vector<std::int64_t> ids = ThreeSets();
  ASSERT_EQ(ids.size(), 3u);
  const Json::Value entries = History()["entries"];
  // Newest first, with the keys of an entry in alphabetical order and not in that of the request:
  // the second set sent workgroup before enable_dirsort. enable_samba is listed for the oldest set
  // alone, since the later two repeat a value already in place.
  const struct {
    const char* user;
    std::vector<std::string> changed;
  } expected[] = {
      {"admin", {"wins"}},
      {"backup", {"enable_dirsort", "workgroup"}},
      {"admin", {"enable_samba", "workgroup"}},
  };
  ASSERT_EQ(entries.size(), 3u);
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + " from the newest");
    EXPECT_EQ(entries[i]["user"], expected[i].user);
    EXPECT_EQ(entries[i]["method"], "set");
    EXPECT_EQ(ChangedKeys(entries[i]), expected[i].changed);
    // Null marks an entry that came from a plain call; a restore has the id of the restored entry
    // here.
    EXPECT_TRUE(entries[i]["restore_of"].isNull());
    EXPECT_FALSE(entries[i].isMember("before"));  // changes only, not whole documents
  }
  // Index 1 is workgroup because the keys are sorted, enable_dirsort being first. Its "before" is
  // the value left by the other user's set.
  EXPECT_EQ(entries[1]["changes"][1], Parse(R"({"key":"workgroup","before":"ALPHA","after":"BETA"})"));

  // Pages: the newest two, then what comes before them.
  const Json::Value firstPage = History("?limit=2");
  ASSERT_EQ(firstPage["entries"].size(), 2u);
  // next_before is the id of the last entry on the page. The page holds ids[2] and ids[1], so it
  // is ids[1]; the next request passes it as "before", which excludes that id itself, and gets
  // ids[0] without a repeat or a gap.
  EXPECT_EQ(firstPage["next_before"], Json::Value(static_cast<Json::Int64>(ids[1])));
  const Json::Value secondPage = History("?limit=2&before=" + std::to_string(ids[1]));
  ASSERT_EQ(secondPage["entries"].size(), 1u);
  EXPECT_EQ(secondPage["entries"][0]["id"].asInt64(), ids[0]);
  // Null says there is no further page, so a client can stop without asking for an empty one.
  EXPECT_TRUE(secondPage["next_before"].isNull());

  // A single entry carries the full documents that the list leaves out.
  const Reply whole = admin_->Get("/api/history/" + std::to_string(ids[1]));
  ASSERT_EQ(whole.status, 200) << whole.body;
  EXPECT_EQ(whole.json["data"]["before"]["workgroup"], "ALPHA");
  EXPECT_EQ(whole.json["data"]["after"]["workgroup"], "BETA");
  // The request is kept as it was sent, including enable_samba, which changed nothing and so is
  // missing from the entry's changes.
  EXPECT_EQ(whole.json["data"]["request"],
            Parse(R"({"enable_samba":false,"workgroup":"BETA","enable_dirsort":false})"));

  // clean_cache is an entry too; gets are not.
  ASSERT_EQ(admin_->Smb(3, "clean_cache").status, 200);
  EXPECT_EQ(History()["entries"][0]["method"], "clean_cache");
  EXPECT_EQ(History()["entries"].size(), 4u);
}

// Each entry says where its call came from: the client's X-Zevo-Client,
// else its User-Agent, bounded and escaped; a restore too.
TEST_F(HistoryServerTest, EntriesNameTheClientBoundedAndEscaped) {
  // Well over the bound: the name is cut to 117 characters and "..." is added, which makes 120 in
  // all.
  const std::string longName(300, 'a');
  // The second case sends both headers and expects X-Zevo-Client to win. In the third the tab
  // becomes \x09, each of the two bytes of the accented letter gets its own \x escape, and a
  // backslash is doubled so that it can't be taken for the start of an escape.
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string client;
  } cases[] = {
      {{{"User-Agent", "curl/7.88.1"}}, "curl/7.88.1"},
      {{{"User-Agent", "curl/7.88.1"}, {"X-Zevo-Client", "ansible zevo.appliance"}},
       "ansible zevo.appliance"},
      {{{"X-Zevo-Client", "tab\there \xc3\xa9 back\\slash"}},
       "tab\\x09here \\xc3\\xa9 back\\\\slash"},
      {{{"X-Zevo-Client", longName}}, std::string(117, 'a') + "..."},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    // Headers stay on the client between calls; without this the X-Zevo-Client of one round would
    // still be sent in the next.
    admin_->extraHeaders.clear();
    for (const auto& [name, value] : c.headers) admin_->extraHeaders.emplace(name, value);
    // A new name in each round, CLIENT0 to CLIENT3, proves below that the newest entry belongs to
    // this round's set and is not left from the one before.
    const std::string workgroup = "CLIENT" + std::to_string(round++);
    ASSERT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":")" + workgroup + R"("})").status,
              200);
    const Json::Value newest = History()["entries"][0];
    EXPECT_EQ(newest["request"]["workgroup"], workgroup);
    EXPECT_EQ(newest["client"], c.client);
  }
  admin_->extraHeaders = {{"X-Zevo-Client", "page"}};
  // Index 1 is the set of the third round, CLIENT2, as the fourth round's is the newest. Its
  // client was the escaped text, so finding "page" on the restore shows that the name comes from
  // the call that restores and is not copied from the restored entry.
  const std::string id = History()["entries"][1]["id"].asString();
  ASSERT_EQ(admin_->Post("/api/history/" + id + "/restore", "").status, 200);
  const Json::Value restore = History()["entries"][0];
  EXPECT_EQ(restore["restore_of"].asString(), id);
  EXPECT_EQ(restore["client"], "page");
}

// A server killed while a set waits inside the module (here to start
// Samba, after its write) leaves the set pending; the next server's first
// look finishes it as the administrator's call that was not answered, not
// as a change made outside the server.
TEST_F(HistoryServerTest, ASetKilledWithTheServerIsItsCallersEntryNotAnsweredAtTheNextStart) {
  // This puts enable_samba on record as false, so that the set below is one that has to start the
  // service.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false})").status, 200);
  admin_->extraHeaders = {{"X-Zevo-Client", "page"}};
  const std::string lockPath = tree_ + "/var/lib/zevo/service-state/samba.lock";
  // The test takes the service's lock itself, which makes the module wait at the start of Samba
  // for as long as the test likes.
  const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  // The opposite of the current value, so the set is sure to change something: if enable_dirsort
  // is true now, sorted is false and the request turns it off.
  const bool sorted = !Settings()["enable_dirsort"].asBool();
  const std::string params =
      std::string(R"({"enable_samba":true,"enable_dirsort":)") + (sorted ? "true}" : "false}");
  // The call blocks until the server dies, so it needs its own thread. Its reply is dropped, as
  // none is expected.
  std::thread caller([&] { (void)Set(*admin_, params); });
  // Killing before the module waits on the lock would hit some earlier point of the set. This is
  // no ASSERT because leaving the test with the thread not joined would end the whole process.
  EXPECT_TRUE(AwaitWaiter(lockPath));
  kill(server_.pid(), SIGKILL);
  // The server must be gone before the join: its death closes the connection, which is what lets
  // the caller's request return.
  server_.WaitForExit();
  caller.join();
  // Closing the descriptor drops the flock, so the next server doesn't meet a lock held by the
  // test.
  close(lock);

  StartServer(kSmbModule, {}, kPreviewProgram);
  // The new client sends no X-Zevo-Client header. The name "page" found below can therefore come
  // from nowhere but what the killed server had already stored.
  admin_ = AdminClient();
  ASSERT_EQ(admin_->Get("/api/status").status, 200);  // the first look
  const Json::Value entries = History()["entries"];
  // The first set and the killed one. A third entry would mean that the interrupted write had also
  // been taken for a change from outside.
  ASSERT_EQ(entries.size(), 2u) << Json::FastWriter().write(entries);
  const Json::Value& killed = entries[0];
  EXPECT_EQ(killed["method"], "set");
  EXPECT_EQ(killed["user"], "admin");
  EXPECT_EQ(killed["client"], "page");
  EXPECT_EQ(killed["request"]["enable_dirsort"], sorted);
  EXPECT_EQ(killed["reply"], Parse(R"({"success":false,"error":{"reason":"not answered"}})"));
  // enable_samba was asked for as well, but the server died while the start was still waiting, so
  // the write of enable_dirsort is the one change.
  EXPECT_EQ(ChangedKeys(killed), std::vector<std::string>{"enable_dirsort"});
}

TEST_F(HistoryServerTest, RestoringTheMiddleEntryBringsBackExactlyItsBeforeDocument) {
  const std::vector<std::int64_t> ids = ThreeSets();
  ASSERT_EQ(ids.size(), 3u);
  const std::string middle = std::to_string(ids[1]);
  // The settings between the first and second set: workgroup ALPHA, enable_dirsort true and wins
  // still empty.
  const Json::Value before = admin_->Get("/api/history/" + middle).json["data"]["before"];

  // The preview says what the restore sends and does, and changes nothing.
  const std::string files = ConfigFiles();
  const Reply preview = admin_->Post("/api/history/" + middle + "/preview", "");
  ASSERT_EQ(preview.status, 200) << preview.body;
  const Json::Value planned = preview.json["data"];
  // The request is worked out from the settings of now, not from the middle entry's own changes.
  // wins was set by the later entry, yet it is sent back to "" because the whole earlier document
  // is the goal.
  EXPECT_EQ(planned["request"],
            Parse(R"({"enable_samba":false,"workgroup":"ALPHA","enable_dirsort":true,"wins":""})"));
  EXPECT_EQ(planned["preview"]["reply"]["success"], true) << preview.body;
  EXPECT_EQ(planned["preview"]["clients"], "kept") << preview.body;
  EXPECT_FALSE(planned["preview"]["files"].empty()) << preview.body;
  EXPECT_TRUE(planned["not_restored"].empty());
  EXPECT_EQ(ConfigFiles(), files) << "the preview changed the tree";
  EXPECT_EQ(History()["entries"].size(), 3u) << "a preview is no entry";

  const Reply restore = admin_->Post("/api/history/" + middle + "/restore", "");
  ASSERT_EQ(restore.status, 200) << restore.body;
  EXPECT_EQ(restore.json["data"]["reply"]["success"], true) << restore.body;
  // The restore sends just what the preview announced, nothing having changed in between.
  EXPECT_EQ(restore.json["data"]["request"], planned["request"]);
  EXPECT_EQ(Settings(), before);

  const Json::Value newest = History()["entries"][0];
  // The reply names the entry that the restore made, so a client can find it without listing the
  // history again.
  EXPECT_EQ(newest["id"], restore.json["data"]["entry"]);
  EXPECT_EQ(newest["restore_of"].asInt64(), ids[1]);
  EXPECT_EQ(newest["user"], "admin");
  // wins is among the changes although the middle entry never touched it. enable_samba was sent
  // but is no change, since it was false already.
  EXPECT_EQ(ChangedKeys(newest),
            (std::vector<std::string>{"enable_dirsort", "wins", "workgroup"}));

  // Restoring it again finds everything in place: nothing changes.
  const std::string restoredFiles = ConfigFiles();
  const Reply again = admin_->Post("/api/history/" + middle + "/restore", "");
  ASSERT_EQ(again.status, 200) << again.body;
  // With no differences left the request shrinks to enable_samba, which is sent even when its
  // value stays the same.
  EXPECT_EQ(again.json["data"]["request"], Parse(R"({"enable_samba":false})"));
  EXPECT_EQ(ConfigFiles(), restoredFiles);
  EXPECT_EQ(Settings(), before);
  // The second restore is recorded like the first, as an entry whose list of changes is empty.
  EXPECT_TRUE(ChangedKeys(History()["entries"][0]).empty());
}

TEST_F(HistoryServerTest, KeysTheModuleTakesOnlyTogetherAreRestoredTogether) {
  // Makes enable_samba a settled value, so it doesn't turn up among the changes that each case
  // compares.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false})").status, 200);
  const struct {
    const char* change;  // a set whose restore needs a key it did not change
    const char* changed;
  } cases[] = {
      {R"({"enable_samba":false,"smb_max_protocol":3,"smb_min_protocol":1})", "smb_min_protocol"},
      {R"({"enable_samba":false,"enable_symlink":true,"enable_widelink":true})", "enable_widelink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const Json::Value before = Settings();
    ASSERT_EQ(Set(*admin_, c.change).status, 200);
    const Json::Value entry = History()["entries"][0];
    // The case proves something only if one key of the pair changed. In the first,
    // smb_max_protocol is 3 already and smb_min_protocol alone moves, yet the restore has to send
    // both for the module to accept it.
    ASSERT_EQ(ChangedKeys(entry), std::vector<std::string>{c.changed});
    const Reply restore = admin_->Post("/api/history/" + entry["id"].asString() + "/restore", "");
    ASSERT_EQ(restore.status, 200) << restore.body;
    EXPECT_EQ(restore.json["data"]["reply"]["success"], true) << restore.body;
    // Comparing all settings also catches a partner key that was sent with a wrong value.
    EXPECT_EQ(Settings(), before);
  }
}

TEST_F(HistoryServerTest, TheGuestPasswordIsNamedAsNotRestored) {
  // Local master on with the service on gives "guest" an empty password.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false,"enable_local_master_browser":true})").status,
            200);
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":true,"enable_local_master_browser":true})").status,
            200);
  // The newest entry is the set that turned the service on, the one that led to the guest
  // password.
  const std::string id = History()["entries"][0]["id"].asString();
  const Reply preview = admin_->Post("/api/history/" + id + "/preview", "");
  ASSERT_EQ(preview.status, 200) << preview.body;
  ASSERT_EQ(preview.json["data"]["not_restored"].size(), 1u) << preview.body;
  EXPECT_EQ(preview.json["data"]["not_restored"][0]["key"], "guest_password");
  // Going back means enable_samba false again, so connected clients would lose their sessions; a
  // restore that leaves the service as it is says "kept".
  EXPECT_EQ(preview.json["data"]["preview"]["clients"], "disconnected") << preview.body;
  // Stop the daemons that the second set started.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false})").status, 200);
}

// A call may carry texts that are no UTF-8 (the module refuses them for its
// own keys); whatever it carried, the history answers valid JSON, each such
// byte written as U+FFFD.
TEST_F(HistoryServerTest, TextsThatAreNoUtf8ComeBackAsValidJson) {
  // C0 80 is an overlong form of NUL and FF occurs nowhere in UTF-8, so both texts are invalid.
  // Status 200 speaks for the HTTP call; the module's own verdict is in the body and is not tested
  // here.
  const Reply set = admin_->Smb(3, "set", "{\"workgroup\":\"A\xC0\x80Z\",\"comment\":\"\xFF\"}");
  EXPECT_EQ(set.status, 200) << set.body;
  // Both the list and the single entry are tried, as each writes the texts into a reply of its
  // own. Id 1 is the first entry of a fresh database.
  for (const std::string& path : {std::string("/api/history"), std::string("/api/history/1")}) {
    const Reply reply = admin_->Get(path);
    ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
    EXPECT_TRUE(zevo::base::IsValidUtf8(reply.body)) << path << ": " << reply.body;
    // Two bad bytes must give two U+FFFD, EF BF BD each, and not one for the pair; the letters
    // around them stay.
    EXPECT_NE(reply.body.find("A\xEF\xBF\xBD\xEF\xBF\xBDZ"), std::string::npos) << reply.body;
    EXPECT_TRUE(Parse(reply.body).isObject()) << path;
  }
}

TEST_F(HistoryServerTest, JunkIdsLimitsAndRequestsAreRefused) {
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"ALPHA"})").status, 200);
  ASSERT_EQ(admin_->Smb(3, "clean_cache").status, 200);
  // A clean_cache entry has no earlier settings to go back to. Its id is valid and known, so
  // restore and preview answer 409 and not 400 or 404.
  const std::string cleanId = History()["entries"][0]["id"].asString();
  // A limit is a plain decimal from 1 to 1000: no sign, space, leading zero or trailing letter,
  // and given once. Unknown parameters are refused too. The long "before" is larger than 64 bits
  // can hold. A malformed id is 400, a well-formed one that no entry has is 404, and a known path
  // with the wrong method is 405.
  const struct {
    const char* method;
    std::string path;
    int status;
  } cases[] = {
      {"GET", "/api/history?limit=0", 400},
      {"GET", "/api/history?limit=1001", 400},
      {"GET", "/api/history?limit=-1", 400},
      {"GET", "/api/history?limit=2x", 400},
      {"GET", "/api/history?limit=%202", 400},
      {"GET", "/api/history?limit=02", 400},
      {"GET", "/api/history?limit=1&limit=2", 400},
      {"GET", "/api/history?before=0", 400},
      {"GET", "/api/history?before=99999999999999999999", 400},
      {"GET", "/api/history?order=asc", 400},
      {"GET", "/api/history?limit=1000", 200},
      {"GET", "/api/history/abc", 400},
      {"GET", "/api/history/0", 400},
      {"GET", "/api/history/1.0", 400},
      {"GET", "/api/history/424242", 404},
      {"POST", "/api/history/x/restore", 400},
      {"POST", "/api/history/424242/restore", 404},
      {"POST", "/api/history/" + cleanId + "/restore", 409},
      {"POST", "/api/history/" + cleanId + "/preview", 409},
      {"PUT", "/api/history", 405},
      {"GET", "/api/history/1/restore", 405},
  };
  for (const auto& c : cases) {
    const Reply reply = std::string(c.method) == "GET"    ? admin_->Get(c.path)
                        : std::string(c.method) == "POST" ? admin_->Post(c.path, "")
                                                          : admin_->Send(c.method, c.path);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << ": " << reply.body;
    // One key order for every reply of the server, "success" first.
    const std::string start =
        c.status == 200 ? R"({"success":true,"data":{)" : R"({"success":false,"error":{)";
    // The raw text is compared because a parsed object no longer shows the order in which its keys
    // were written.
    EXPECT_EQ(reply.body.compare(0, start.size(), start), 0) << c.path << ": " << reply.body;
    if (c.status != 200) {
      EXPECT_FALSE(reply.json["error"]["reason"].asString().empty()) << c.path;
    }
  }
  EXPECT_EQ(History()["entries"].size(), 2u) << "a refused restore made an entry";

  // Logged out, or without the CSRF token: the module never runs.
  const std::string files = ConfigFiles();
  // A client that never logged in gets 401. The next one has a session but an emptied token and
  // gets 403, which shows that the login alone is not enough to restore or even to preview.
  auto stranger = Client();
  EXPECT_EQ(stranger->Get("/api/history").status, 401);
  EXPECT_EQ(stranger->Post("/api/history/1/restore", "").status, 401);
  auto noToken = AdminClient();
  noToken->csrfToken.clear();
  EXPECT_EQ(noToken->Post("/api/history/1/restore", "").status, 403);
  EXPECT_EQ(noToken->Post("/api/history/1/preview", "").status, 403);
  EXPECT_EQ(ConfigFiles(), files);
}

TEST_F(HistoryServerTest, ABrokenDatabaseLeavesCallsWorkingAndTheHistoryAnswers503) {
  const std::string database = tree_ + "/var/lib/zevo/admin-history.sqlite";
  const struct {
    const char* fault;
    // The lambdas return nothing because ASSERT_EQ needs a void function. If it fails it leaves
    // the lambda, not the test.
    std::function<void()> make;
    const char* cause;  // in the 503's reason and the one log line
  } cases[] = {
      {"a few bytes of garbage",
       [&] {
         // Opened for reading and writing without truncation, so the 16 bytes replace the header
         // string of the SQLite file while the rest stays in place.
         std::fstream file(database, std::ios::binary | std::ios::in | std::ios::out);
         file.write("garbage!garbage!", 16);
       },
       "corrupt"},
      {"a folder where the file should be",
       [&] {
         // The side files go along with the database, and the name must be free before mkdir can
         // take it.
         for (const char* suffix : {"", "-wal", "-shm"}) (void)unlink((database + suffix).c_str());
         ASSERT_EQ(mkdir(database.c_str(), 0700), 0);
       },
       "cannot be written"},
  };
  // The first set creates the database, which the first case then damages. The second case starts
  // from what that one left behind.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"ALPHA"})").status, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    c.make();
    // Two sets for each fault, because one could not show whether the log line is written once or
    // at every call.
    for (const char* workgroup : {"BETA", "GAMMA"}) {
      const Reply set =
          Set(*admin_, std::string(R"({"enable_samba":false,"workgroup":")") + workgroup + "\"}");
      EXPECT_EQ(set.status, 200) << set.body;
      // The reply is the one of a healthy server: the caller of a set is told nothing of the
      // history's trouble.
      EXPECT_EQ(set.json, Parse(R"({"success":true,"data":null})"));
      EXPECT_EQ(Settings()["workgroup"], workgroup);
    }
    const Reply list = admin_->Get("/api/history");
    EXPECT_EQ(list.status, 503) << list.body;
    EXPECT_NE(list.json["error"]["reason"].asString().find(c.cause), std::string::npos)
        << list.body;
    EXPECT_EQ(admin_->Post("/api/history/1/restore", "").status, 503);
    std::vector<std::string> logged;
    for (const std::string& line : LogLinesWith("history unavailable")) {
      // The log goes on growing across the cases, so lines are counted by their cause. Two sets, a
      // list and a restore have met the fault by now, and together they may log it once.
      if (line.find(c.cause) != std::string::npos) logged.push_back(line);
    }
    EXPECT_EQ(logged.size(), 1u) << server_.Log();
  }
}

// A history that a later version wrote was said only at the first call
// that would record. Now the server says so at its start, and the status
// (the page's panel) says so while it lasts.
using NewerHistoryTest = ServerTest;

// Built on ServerTest itself, since the database has to exist before the server starts and
// HistoryServerTest would already have started one in SetUp.
TEST_F(NewerHistoryTest, IsSaidAtTheStartAndInTheStatus) {
  const std::string database = tree_ + "/var/lib/zevo/admin-history.sqlite";
  (void)mkdir((tree_ + "/var/lib/zevo").c_str(), 0755);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  // The version is all that marks the file as newer. The table merely gives it content that the
  // server doesn't know.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE later (x); PRAGMA user_version=9", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  StartServer(kSmbModule, {}, kPreviewProgram);
  const std::vector<std::string> said = LogLinesWith("the history of changes cannot be used: ");
  ASSERT_EQ(said.size(), 1u) << server_.Log();
  EXPECT_NE(said[0].find("schema version 9, newer than"), std::string::npos) << said[0];

  const Reply status = AdminClient()->Get("/api/status");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_NE(status.json["data"]["history_problem"].asString().find("/var/lib/zevo/admin-history"),
            std::string::npos)
      << status.body;
}

TEST_F(HistoryServerTest, ACallNoRowServesOpensNoHistoryAndIsNotLogged) {
  const std::string database = tree_ + "/var/lib/zevo/admin-history.sqlite";
  for (const char* method : {"set", "clean_cache"}) {
    SCOPED_TRACE(method);
    // The same method names and parameters work with version 3, so the version alone makes this
    // call one that nothing serves.
    const Reply reply = admin_->Smb(9, method, R"({"enable_samba":false})");
    EXPECT_EQ(reply.status, 404) << reply.body;
    // Refused before the history's lock and database, which a fresh tree
    // does not have until a call is recorded.
    for (const char* suffix : {"", ".lock", "-wal"}) {
      EXPECT_NE(access((database + suffix).c_str(), F_OK), 0) << suffix;
    }
  }
  EXPECT_TRUE(LogLinesWith("call by").empty()) << server_.Log();
}

TEST_F(HistoryServerTest, ALockedDatabaseDelaysButNeverFailsACall) {
  // Creates the database and its first entry while nothing holds it yet.
  ASSERT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"ALPHA"})").status, 200);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((tree_ + "/var/lib/zevo/admin-history.sqlite").c_str(), &other),
            SQLITE_OK);
  // A second connection stands in for another process. In write-ahead mode its exclusive
  // transaction keeps other writers out but still lets them read.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"LOCKED"})").status, 200);
  EXPECT_EQ(Settings()["workgroup"], "LOCKED");
  // Readers never wait for a writer (write-ahead log): the history still
  // lists what it holds, without the call it could not record.
  EXPECT_EQ(History()["entries"].size(), 1u);
  EXPECT_EQ(LogLinesWith("locked").size(), 1u) << server_.Log();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Set(*admin_, R"({"enable_samba":false,"workgroup":"FREE"})").status, 200);
  // ALPHA and FREE. The set of LOCKED took effect but stays without an entry; it is not added
  // later.
  EXPECT_EQ(History()["entries"].size(), 2u);  // recorded again once the lock is gone
}

TEST_F(HistoryServerTest, SigkillDuringSetsKeepsEveryAnsweredEntry) {
  // All rounds use the same tree, so the second and third also start a server on a database whose
  // last writer was killed.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      StartServer(kSmbModule, {}, kPreviewProgram);
      admin_ = AdminClient();
    }
    std::mutex mutex;
    std::vector<std::string> answered;
    std::atomic<bool> stop{false};
    std::atomic<bool> clientEnded{false};
    std::thread client([&] {
      ApiClient& admin = *admin_;
      for (int i = 0; !stop; ++i) {
        // Names such as R0N3 are unique over all rounds, so an entry of an earlier round can't
        // stand in for a lost one.
        const std::string workgroup = "R" + std::to_string(round) + "N" + std::to_string(i);
        const Reply set = admin.Smb(3, "set", R"({"enable_samba":false,"workgroup":")" +
                                                  workgroup + "\"}");
        // The set in flight at the kill is left out of answered: it may or may not have an entry,
        // and either is fine.
        if (set.status == 0) break;  // the server is gone
        std::lock_guard<std::mutex> hold(mutex);
        answered.push_back(workgroup);
      }
      // Ends the wait below when the client gave up before a single answer; otherwise that loop
      // would never finish.
      clientEnded = true;
    });
    // Killed once sets are answered, at a different point of the stream in
    // each round (on a loaded machine the first set may take a while).
    for (bool any = false; !any && !clientEnded; usleep(10000)) {
      std::lock_guard<std::mutex> hold(mutex);
      any = !answered.empty();
    }
    // 50, 120 and 190 ms for the three rounds.
    usleep(static_cast<useconds_t>(50000 + round * 70000));
    kill(server_.pid(), SIGKILL);
    server_.WaitForExit();
    stop = true;
    // After the join nobody else touches answered, so the checks below read it without the mutex.
    client.join();

    std::string error;
    // The test opens the file itself, with the server dead, to see what had reached the database
    // without the help of a restarted server.
    auto database =
        history::Database::Open(tree_ + "/var/lib/zevo/admin-history.sqlite", &error);
    ASSERT_NE(database, nullptr) << error;
    std::vector<history::Entry> entries;
    ASSERT_TRUE(database->List(1000, 0, &entries, &error)) << error;
    EXPECT_FALSE(answered.empty());
    // One direction only: each answered set needs an entry, while entries without an answer are
    // allowed.
    for (const std::string& workgroup : answered) {
      bool found = false;
      for (const history::Entry& entry : entries) found = found || entry.request["workgroup"] == workgroup;
      EXPECT_TRUE(found) << workgroup << " was answered but has no entry";
    }
  }
  // The last round ended with a kill; this leaves a running server for TearDown, as the other
  // tests do.
  StartServer(kSmbModule, {}, kPreviewProgram);
}

}  // namespace
}  // namespace zevo::test
