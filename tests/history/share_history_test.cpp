// The shared folders' calls write the SMB settings' smb.conf: the history
// records them as the server's own, never as a change made outside, and an
// edit by hand is still found as one.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/history_database.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

constexpr char kShares[] = "/api/call/ZEVO.Core.FileServ.SMBShare/1/";

class ShareHistoryTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    StartServer(kSmbModule, {},
                {"--module", ZEVO_SHARES_MODULE_PATH, "--preview-program", ZEVO_API_PROGRAM});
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

  // The shares now, keyed by name.
  Json::Value Shares() {
    const Reply list = admin_->Post(std::string(kShares) + "list", "");
    EXPECT_EQ(list.status, 200) << list.body;
    Json::Value shares(Json::objectValue);
    for (const Json::Value& share : list.json["data"]["shares"]) {
      shares[share["name"].asString()] = share;
    }
    return shares;
  }
  std::string NewestId() { return std::to_string(Entries()[0]["id"].asInt64()); }
  Reply Restore(const std::string& id, const std::string& step) {
    return admin_->Post("/api/history/" + id + "/" + step, "");
  }

  std::unique_ptr<ApiClient> admin_;
};

// Each step's entry keeps the one share it touched, keyed by name, and its
// restore (previewed first) brings that share back as it was before it.
TEST_F(ShareHistoryTest, AnEntryKeepsTheShareAndItsRestoreBringsItBack) {
  struct Step {
    const char* method;
    const char* body;
    const char* restoreMethod;  // the call the restore makes
  };
  const Step kSteps[] = {
      {"set", R"({"name":"team","path":"/var/lib/zevo/shares/docs","comment":"A"})", "remove"},
      {"set", R"({"name":"TEAM","comment":"B","read_only":true})", "set"},
      {"remove", R"({"name":"team"})", "set"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.body);
    const Json::Value before = Shares();
    Share(step.method, step.body);
    const Json::Value after = Shares();
    const std::string id = NewestId();
    const Reply shown = admin_->Get("/api/history/" + id);
    ASSERT_EQ(shown.status, 200) << shown.body;
    const Json::Value& entry = shown.json["data"];
    // Only the share the call names, as `list` gives it (none: not there).
    const auto team = [](const Json::Value& shares) {
      Json::Value part(Json::objectValue);
      if (shares.isMember("team")) part["team"] = shares["team"];
      return part;
    };
    EXPECT_EQ(entry["before"], team(before)) << shown.body;
    EXPECT_EQ(entry["after"], team(after)) << shown.body;
    ASSERT_EQ(entry["changes"].size(), 1u) << shown.body;
    EXPECT_EQ(entry["changes"][0]["key"], "team");

    const Reply preview = Restore(id, "preview");
    ASSERT_EQ(preview.status, 200) << preview.body;
    EXPECT_EQ(preview.json["data"]["method"], step.restoreMethod) << preview.body;
    EXPECT_EQ(Shares(), after) << "a preview changes nothing";
    const Reply restored = Restore(id, "restore");
    ASSERT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(restored.json["data"]["reply"]["success"], true) << restored.body;
    EXPECT_EQ(Shares(), before);
    const Json::Value newest = Entries()[0];
    EXPECT_EQ(newest["restore_of"].asString(), id);
    EXPECT_EQ(newest["method"], step.restoreMethod);
    // Undo the restore, so that the next step starts where this one ended.
    ASSERT_EQ(Restore(NewestId(), "restore").status, 200);
    EXPECT_EQ(Shares(), after);
  }
}

// What a restore cannot do is refused with its reason, and nothing changes.
TEST_F(ShareHistoryTest, ARestoreThatCannotBeDoneIsRefused) {
  const std::string folder = "/var/lib/zevo/shares/gone";
  std::filesystem::create_directories(tree_ + folder);
  Share("set", R"({"name":"old","path":")" + folder + R"("})");
  const std::string created = NewestId();
  Share("remove", R"({"name":"old"})");
  const std::string removed = NewestId();
  std::filesystem::remove(tree_ + folder);

  struct Case {
    std::string id;
    const char* reason;
  };
  const Case kCases[] = {
      {created, "does not exist now"},   // already as it was before the set
      {removed, "no longer exists"},     // its folder is gone
  };
  const Json::Value shares = Shares();
  for (const Case& c : kCases) {
    for (const char* step : {"preview", "restore"}) {
      const Reply reply = Restore(c.id, step);
      EXPECT_EQ(reply.status, 409) << c.id << " " << step << " " << reply.body;
      EXPECT_NE(reply.json["error"]["reason"].asString().find(c.reason), std::string::npos)
          << reply.body;
    }
  }
  EXPECT_EQ(Shares(), shares);
}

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
  // shares, with the file's diff.
  Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})");
  std::string text = TreeFile("/etc/samba/smb.conf");
  text += "\n[byhand]\n   path = /tmp\n";
  std::ofstream(tree_ + "/etc/samba/smb.conf", std::ios::trunc) << text;
  EXPECT_EQ(admin_->Smb(3, "get").status, 200);
  entries = Entries();
  ASSERT_EQ(entries.size(), 5u) << Json::FastWriter().write(entries);
  EXPECT_EQ(entries[0]["method"], "outside_change");
  EXPECT_EQ(entries[0]["api"], "ZEVO.Core.FileServ.SMBShare");
  EXPECT_NE(entries[0]["files"][0]["diff"].asString().find("+[byhand]"), std::string::npos)
      << Json::FastWriter().write(entries[0]);
}

// Edits by hand: a share section added, changed or removed is a change made
// outside of the shares, naming them, with them before and after as list
// gives them; [global] stays a change of the SMB settings; an edit of both
// is one entry each. Each is found once.
TEST_F(ShareHistoryTest, AnEditByHandIsAChangeOfTheAPIWhosePartItTouched) {
  constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";
  constexpr char kShare[] = "ZEVO.Core.FileServ.SMBShare";
  Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})");
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;  // text replaced, each once
    std::vector<std::string> apis;                           // the new entries, oldest first
    std::vector<std::string> shares;  // what the shares' entry names
  } kCases[] = {
      {"a share added", {{"[team]", "[byhand]\n   path = /tmp\n\n[team]"}}, {kShare}, {"byhand"}},
      {"one share changed, another removed",
       {{"[byhand]\n   path = /tmp\n\n[team]\n", "[team]\n   comment = by hand\n"}},
       {kShare},
       {"byhand", "team"}},
      {"[global] changed", {{"[global]\n", "[global]\n   server string = by hand\n"}}, {kSmb}, {}},
      {"both",
       {{"[global]\n", "[global]\n   max log size = 50\n"},
        {"[team]\n", "[team]\n   browseable = no\n"}},
       {kShare, kSmb},
       {"team"}},
  };
  size_t seen = Entries().size();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Json::Value sharesBefore = Shares();
    std::string text = TreeFile("/etc/samba/smb.conf");
    for (const auto& [from, to] : c.edits) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from << " in " << text;
      text.replace(at, from.size(), to);
    }
    std::ofstream(tree_ + "/etc/samba/smb.conf", std::ios::trunc) << text;
    EXPECT_EQ(admin_->Smb(3, "get").status, 200);
    EXPECT_EQ(admin_->Smb(3, "get").status, 200);  // the second look finds nothing new
    const Json::Value entries = Entries();
    ASSERT_EQ(entries.size(), seen + c.apis.size()) << Json::FastWriter().write(entries[0]);
    for (size_t i = 0; i < c.apis.size(); ++i) {
      const Json::Value& listed = entries[static_cast<int>(c.apis.size() - 1 - i)];
      EXPECT_EQ(listed["method"], "outside_change");
      EXPECT_EQ(listed["api"], c.apis[i]);
      EXPECT_FALSE(listed["files"].empty()) << "each entry carries the diff";
      if (c.apis[i] != kShare) continue;
      const Reply shown = admin_->Get("/api/history/" + listed["id"].asString());
      const Json::Value& entry = shown.json["data"];
      std::vector<std::string> names;
      for (const Json::Value& change : entry["changes"]) names.push_back(change["key"].asString());
      EXPECT_EQ(names, c.shares) << shown.body;
      const Json::Value sharesAfter = Shares();
      for (const std::string& name : c.shares) {
        EXPECT_EQ(entry["before"][name], sharesBefore[name]) << name;
        EXPECT_EQ(entry["after"][name], sharesAfter[name]) << name;
      }
    }
    seen = entries.size();
  }
}

// A shares call killed after its write leaves its pending entry: the next
// look finishes it as that call's, its share after as the files hold it,
// and never records its change as made outside.
TEST_F(ShareHistoryTest, AKilledSharesCallIsItsCallersEntryNotAnOutsideChange) {
  const struct {
    const char* method;
    const char* request;
    std::string from, to;  // the call's write, done here as if by the killed call
    bool shareAfter;       // whether the share is there after it
  } kCases[] = {
      {"set", R"({"name":"killed","path":"/tmp"})", "[docs]", "[killed]\n   path = /tmp\n\n[docs]",
       true},
      {"remove", R"({"name":"killed"})", "[killed]\n   path = /tmp\n\n", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(admin_->Smb(3, "get").status, 200);  // the files now known
    const size_t seen = Entries().size();
    history::Entry pending;
    pending.time = "2027-01-04T23:00:00Z";
    pending.user = "admin";
    pending.api = "ZEVO.Core.FileServ.SMBShare";
    pending.version = 1;
    pending.method = c.method;
    pending.request = ParseJson(c.request);
    pending.before = Json::Value(Json::objectValue);
    if (!c.shareAfter) pending.before["killed"] = Shares()["killed"];
    {
      std::string error;
      const auto db = history::Database::Open(tree_ + "/var/lib/zevo/admin-history.sqlite", &error);
      ASSERT_NE(db, nullptr) << error;
      ASSERT_TRUE(db->WritePending(pending, &error)) << error;
    }
    std::string text = TreeFile("/etc/samba/smb.conf");
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(tree_ + "/etc/samba/smb.conf", std::ios::trunc) << text;

    EXPECT_EQ(admin_->Smb(3, "get").status, 200);
    const Json::Value entries = Entries();
    ASSERT_EQ(entries.size(), seen + 1) << Json::FastWriter().write(entries);
    const Reply shown = admin_->Get("/api/history/" + entries[0]["id"].asString());
    const Json::Value& entry = shown.json["data"];
    EXPECT_EQ(entry["method"], c.method) << shown.body;
    EXPECT_EQ(entry["reply"]["error"]["reason"], "not answered");
    EXPECT_EQ(entry["after"].isMember("killed"), c.shareAfter) << shown.body;
    if (c.shareAfter) {
      EXPECT_EQ(entry["after"]["killed"], Shares()["killed"]);
    }
  }
}

}  // namespace
}  // namespace zevo::test
