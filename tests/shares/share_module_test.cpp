// The shares module through its real table against a copy of the sample
// tree: what list shows, what set and remove write, and what they refuse.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <thread>
#include <set>
#include <string>

#include "describe/description_json.h"
#include "profiles/profile_list.h"
#include "tests/harness/harness.h"
#include "tests/support/json_text.h"

#ifndef ZEVO_SHARES_MODULE_PATH
#error "ZEVO_SHARES_MODULE_PATH must name the shares module"
#endif

namespace zevo::test {
namespace {

// Sends list, set and remove calls with JSON parameters to the shares module, then judges them by
// the reply's code, data and log, by a later list, and by the raw text of smb.conf. Share makes
// the call, Listed reads one share back and Logged searches the log that came with a reply. The
// smb.conf of the test's tree is the state the calls have in common, so the order inside a test
// matters: a share set by one call is what the next one changes or removes. Several tests lean on
// the sample's own shares, public and docs, and on the comment "Documents" of docs.
constexpr char kApi[] = "ZEVO.Core.FileServ.SMBShare";
// The failure lines expected further down spell this path out again, so a change here has to be
// made there too.
constexpr char kSmbConf[] = "/etc/samba/smb.conf";


class ShareModuleTest : public ApplianceTest {
 protected:
  // An empty `json` stands for a call without parameters: it is passed as a null value and never
  // parsed. list accepts that, while set refuses it as not being an object.
  Reply Share(const std::string& method, const std::string& json = "") {
    return CallApi(ZEVO_SHARES_MODULE_PATH, kApi, 1, method,
                      json.empty() ? Json::Value() : ParseJson(json));
  }
  // Finds a share by its exact stored name, case included, so a share created as "team" is looked
  // up that way even after a set that called it "TEAM". An absent share gives a null value, which
  // callers test with isNull or isObject. The check on the reply is an EXPECT because gtest's
  // ASSERT cannot be used in a function that returns a value.
  Json::Value Listed(const std::string& name) {
    const Reply reply = Share("list");
    EXPECT_TRUE(reply.success) << reply;
    for (const Json::Value& share : reply.data["shares"]) {
      if (share["name"].asString() == name) return share;
    }
    return Json::Value();
  }
  // True when some line of the call's log holds `text`.
  static bool Logged(const Reply& reply, const std::string& text) {
    for (const LogLine& line : reply.log) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// A share written by hand, as the API must keep it.
const char kHandWritten[] =
    "\n; written by hand\n"
    "[Media]\n"
    "\tPath=/var/lib/zevo/shares/public\n"
    "\twriteable = yes\n"
    "\tcreate mask = 0660\n"
    "\tvfs objects = catia\n";

TEST_F(ShareModuleTest, ListsEveryShareSectionInFileOrderWithItsOtherParameters) {
  // The added text follows the sample's, so Media must come third, after public and docs, with
  // [homes] behind it as a section to be left out.
  WriteFile(kSmbConf, ReadFile(kSmbConf) + kHandWritten + "[homes]\n\tbrowseable = no\n");
  const Reply reply = Share("list");
  ASSERT_TRUE(reply.success) << reply;
  const Json::Value& listed = reply.data["shares"];
  ASSERT_EQ(listed.size(), 3u) << reply;  // not [global], not [homes]
  EXPECT_EQ(listed[0]["name"], "public");
  EXPECT_EQ(listed[0]["read_only"], false);
  EXPECT_EQ(listed[1]["name"], "docs");
  EXPECT_EQ(listed[1]["comment"], "Documents");
  EXPECT_EQ(listed[2]["name"], "Media");
  // The section says "writeable = yes", the inverse of the field, so yes has to arrive as false.
  EXPECT_EQ(listed[2]["read_only"], false);
  // Path and writeable are reported as fields of their own. Only the two parameters without a
  // field remain here, each under its smb.conf spelling with its value as text.
  EXPECT_EQ(listed[2]["other"], ParseJson(R"({"create mask":"0660","vfs objects":"catia"})"));
}

TEST_F(ShareModuleTest, SetCreatesAShareAndChangesOnlyTheFieldsItCarries) {
  // The path has to be an existing folder, so the new share borrows the one of docs; two shares
  // may point to the same place.
  const Reply created = Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs",
      "comment":"Team files","read_only":false,"valid_users":["admin","@administrators"],
      "write_list":["admin"],"recycle_bin":true})");
  ASSERT_TRUE(created.success) << created;
  EXPECT_TRUE(created.data.isNull());
  Json::Value team = Listed("team");
  EXPECT_EQ(team["path"], "/var/lib/zevo/shares/docs");
  EXPECT_EQ(team["valid_users"], ParseJson(R"(["admin","@administrators"])"));
  EXPECT_EQ(team["recycle_bin"], true);
  // The request did not carry audit, and list still gives the field, as false.
  EXPECT_EQ(team["audit"], false);
  // The recycle bin is reported through recycle_bin alone and leaves no trace here. With nothing
  // to report the member is an empty object, not null.
  EXPECT_EQ(team["other"], Json::Value(Json::objectValue));

  // Names compare without case; the fields absent stay.
  const Reply changed = Share("set", R"({"name":"TEAM","comment":"Ours","guest_ok":true})");
  ASSERT_TRUE(changed.success) << changed;
  team = Listed("team");
  EXPECT_EQ(team["comment"], "Ours");
  EXPECT_EQ(team["guest_ok"], true);
  // A share with no line for this reads as read-only, so a set that dropped the absent field would
  // turn this to true.
  EXPECT_EQ(team["read_only"], false);
  EXPECT_EQ(team["write_list"], ParseJson(R"(["admin"])"));
  const std::string conf = ReadFile(kSmbConf);
  EXPECT_EQ(conf.find("[TEAM]"), std::string::npos) << conf;  // one section, as first named
}

TEST_F(ShareModuleTest, HandWrittenSharesSurviveSetsAndRemovesOfOthersByteForByte) {
  const std::string before = ReadFile(kSmbConf) + kHandWritten;
  WriteFile(kSmbConf, before);
  ASSERT_TRUE(Share("set", R"({"name":"new","path":"/var/lib/zevo/shares/docs"})").success);
  const std::string added = ReadFile(kSmbConf);
  // Compares only the first before.size() bytes: the new section must come after all the old text,
  // and that text must be untouched.
  EXPECT_EQ(added.compare(0, before.size(), before), 0) << added;
  ASSERT_TRUE(Share("set", R"({"name":"docs","comment":"Papers"})").success);
  // Removing "new" has to take back everything its creation added, blank line included, or the
  // whole-file comparison below fails.
  ASSERT_TRUE(Share("remove", R"({"name":"new"})").success);
  std::string expected = before;
  // The 19 is the length of "comment = Documents": 7 letters, 3 for " = " and 9 more. Apart from
  // this one value the file must equal the text from before the three calls.
  expected.replace(expected.find("comment = Documents"), 19, "comment = Papers");
  EXPECT_EQ(ReadFile(kSmbConf), expected);
  // A set that changes nothing writes nothing.
  const std::string unchanged = ReadFile(kSmbConf);
  // "media" finds [Media], whose "writeable = yes" already means read_only false. The line must
  // therefore keep its spelling and not become "read only = no".
  ASSERT_TRUE(Share("set", R"({"name":"media","read_only":false})").success);
  EXPECT_EQ(ReadFile(kSmbConf), unchanged);
}

TEST_F(ShareModuleTest, RefusesBadRequestsWithTheFieldAndWritesNothing) {
  struct {
    const char* method;
    const char* request;  // "" for none
    const char* line;     // what the refusal line says
  } cases[] = {
      {"set", "", "(parameters): must be an object"},
      {"set", R"(["team"])", "(parameters): must be an object"},
      {"set", R"({"path":"/var/lib/zevo/shares/docs"})", "name: missing"},
      {"set", R"({"name":"a/b","path":"/var/lib/zevo/shares/docs"})", "name: holds \"/\""},
      {"set", R"({"name":"Homes","path":"/var/lib/zevo/shares/docs"})", "name: a name Samba reserves"},
      {"set", R"({"name":"new"})", "path: required to create a share"},
      {"set", R"({"name":"new","path":"var/lib"})", "path: not an absolute path"},
      {"set", R"({"name":"new","path":"/var/lib/zevo/shares/../shares"})", "path: holds \"..\""},
      {"set", R"({"name":"new","path":"/var/lib/zevo/nothing"})", "path: not an existing folder"},
      {"set", R"({"name":"new","path":"/etc/samba"})", "path: a system folder"},
      {"set", R"({"name":"new","path":"/var/lib/samba/private"})", "path: a system folder"},
      {"set", R"({"name":"docs","valid_users":["nosuchuser"]})", "valid_users: no user \"nosuchuser\""},
      {"set", R"({"name":"docs","write_list":["@nosuchgroup"]})", "write_list: no group \"nosuchgroup\""},
      {"set", R"({"name":"docs","valid_users":"admin"})", "valid_users: must be an array"},
      {"set", R"({"name":"docs","valid_users":["ad min"]})", "valid_users: \"ad min\" is not a user"},
      {"set", R"({"name":"docs","read_only":"yes"})", "read_only: must be true or false"},
      {"set", R"({"name":"docs","recycle_bin":1})", "recycle_bin: must be true or false"},
      {"set", R"({"name":"docs","comment":"a\nguest ok = yes"})", "comment: holds a line break"},
      {"set", R"({"name":"docs","comment":"trailing\\"})", "comment: ends with a backslash"},
      {"set", R"({"name":"docs","other":{}})", "other: read-only"},
      {"set", R"({"name":"docs","writeable":true})", "writeable: not a field of a share"},
      {"remove", R"({"name":"nosuch"})", "name: no share of that name"},
      {"remove", R"({"name":"global"})", "name: a name Samba reserves"},
      {"remove", R"({"name":"docs","path":"/x"})", "path: remove takes only the name"},
  };
  // Read once for all cases. Since no case may write, each one starts from this same text and is
  // compared with it.
  const std::string before = ReadFile(kSmbConf);
  for (const auto& c : cases) {
    const Reply reply = Share(c.method, c.request);
    // 2001 is the answer to a request that is itself wrong; failures of the system answer 2002, as
    // a later test checks.
    EXPECT_EQ(reply.code, 2001) << c.method << " " << c.request << "\n" << reply;
    EXPECT_TRUE(Logged(reply, std::string("ZEVO.Core.FileServ.SMBShare:101 ") + c.line))
        << c.line << "\n" << reply;
    // The answer's data names the same field and reason as the line.
    const std::string line = c.line;
    // The field is what stands before the first ": " of the expected line. For "name: missing"
    // that is "name", and for a request that is no object it is "(parameters)".
    EXPECT_EQ(reply.data["field"].asString(), line.substr(0, line.find(": "))) << reply;
    EXPECT_TRUE(Logged(reply, "SMBShare:101 " + reply.data["field"].asString() + ": " +
                                  reply.data["reason"].asString()))
        << reply;
    EXPECT_EQ(ReadFile(kSmbConf), before) << c.request;
  }
}

TEST_F(ShareModuleTest, ReloadsARunningSambaAndClosesARemovedSharesConnections) {
  StartServices();
  // Empties the record after the services have started, so the counts below hold only what the set
  // causes.
  ClearEventsAndActions();
  ASSERT_TRUE(Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})").success);
  // An ASSERT, because the next lines index the first action and must not run on an empty list.
  ASSERT_EQ(ServiceActions().size(), 1u);
  EXPECT_EQ(ServiceActions()[0].action, "reload");
  EXPECT_EQ(ServiceActions()[0].service, "samba");

  ClearEventsAndActions();
  // The same request again: the share already has this path, so there is no change and no reload.
  ASSERT_TRUE(Share("set", R"({"name":"team","path":"/var/lib/zevo/shares/docs"})").success);
  EXPECT_TRUE(ServiceActions().empty()) << "nothing changed, nothing reloaded";

  // Taken before the remove and compared as a difference, so closes made earlier in the test do
  // not matter.
  const int closes = CallCount("ZEVOSambaCloseShare");
  ASSERT_TRUE(Share("remove", R"({"name":"Team"})").success);
  // The list of actions was empty after the repeated set, so this one action belongs to the
  // remove.
  EXPECT_EQ(ServiceActions().size(), 1u);
  EXPECT_EQ(CallCount("ZEVOSambaCloseShare"), closes + 1);
  EXPECT_FALSE(Listed("team").isObject());
}

TEST_F(ShareModuleTest, SystemFailuresAnswer2002WithTheSystemsReasonAndLeaveTheFile) {
  const std::string before = ReadFile(kSmbConf);
  // Each case names the system function to fail, the call that reaches it and the log line
  // expected. The remove comes last because its section is gone from the file afterwards.
  struct {
    const char* function;
    const char* method;
    const char* request;
    const char* line;
  } cases[] = {
      {"VLIBCFileReadWhole", "list", "", "SMBShare:202 Failed to read /etc/samba/smb.conf"},
      {"VLIBCFileReplaceWhole", "set", R"({"name":"docs","comment":"x"})",
       "SMBShare:203 Failed to write /etc/samba/smb.conf"},
      {"ZEVOSambaCloseShare", "remove", R"({"name":"docs"})",
       "SMBShare:206 Failed to close the share's connections"},
  };
  for (const auto& c : cases) {
    // The failure must not outlast its case: the set that follows the failed list has to read
    // smb.conf before it can reach its own failed write.
    FailCall(c.function, "", 1);
    const Reply reply = Share(c.method, c.request);
    EXPECT_EQ(reply.code, 2002) << c.function << "\n" << reply;
    EXPECT_TRUE(Logged(reply, c.line)) << c.line << "\n" << reply;
    EXPECT_TRUE(Logged(reply, "SMBShare:102 Request: ")) << reply;
  }
  // The remove wrote its file before its close failed: the share is gone.
  EXPECT_TRUE(Listed("docs").isNull());
  EXPECT_EQ(ReadFile(kSmbConf).find("[docs]"), std::string::npos);
  // Shows that the section was there at the start; without this its absence above would prove
  // nothing.
  EXPECT_NE(before.find("[docs]"), std::string::npos);

  // A failure of the system itself carries the system's reason.
  RemoveFile(kSmbConf);
  // No failure is planted here. The file is really missing, so the logged reason is the system's
  // own text for that error.
  const Reply reply = Share("list");
  EXPECT_EQ(reply.code, 2002) << reply;
  EXPECT_TRUE(Logged(reply, "syslib: cannot read /etc/samba/smb.conf: No such file or directory"))
      << reply;
}

// The SMB settings module and this one both rewrite smb.conf: under the
// same locks, sets of both at once lose neither's change.
TEST_F(ShareModuleTest, SetsOfBothModulesAtOnceKeepEachOthersChanges) {
  // The rounds send this same value of enable_samba again, which leaves workgroup as the only
  // setting whose value they change.
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false})").success);
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    // Each thread fills its own Reply, and neither is read until both threads are joined, so the
    // test itself needs no lock.
    Reply settings;
    Reply share;
    std::thread smb([&] {
      settings = CallJson(3, "set", R"({"enable_samba":false,"workgroup":"GROUP)" + n + R"("})");
    });
    std::thread shares([&] {
      share = Share("set", R"({"name":"s)" + n + R"(","path":"/var/lib/zevo/shares/docs"})");
    });
    // Both joins come before the first ASSERT. A failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the whole process.
    smb.join();
    shares.join();
    ASSERT_TRUE(settings.success) << settings;
    ASSERT_TRUE(share.success) << share;
    const std::string conf = ReadFile(kSmbConf);
    // The line break in the searched text keeps GROUP1 from matching GROUP10, should the rounds
    // ever go past ten.
    EXPECT_NE(conf.find("workgroup = GROUP" + n + "\n"), std::string::npos) << conf;
    // Looks for the shares of all rounds so far, in round 3 for s0 to s3. A settings write built
    // on an old copy of the file would drop one of them.
    for (int earlier = 0; earlier <= round; ++earlier) {
      EXPECT_NE(conf.find("[s" + std::to_string(earlier) + "]"), std::string::npos)
          << "round " << round << "\n" << conf;
    }
  }
}

// The description the server serves for this API against the module: list
// gives every described field, and a set refuses a value of another type
// for each field it takes, naming it.
TEST_F(ShareModuleTest, TheDescriptionHoldsAgainstTheModule) {
  const Json::Value description =
      describe::DescriptionJson(profiles::KeysOf(kApi), "1");
  ASSERT_TRUE(description["keys"].isArray()) << description;
  const Json::Value docs = Listed("docs");
  std::set<std::string> described;
  for (const Json::Value& key : description["keys"]) {
    const std::string name = key["name"].asString();
    // Collected for the last loop, which checks the other direction: a member that list gives but
    // the description lacks.
    described.insert(name);
    EXPECT_TRUE(docs.isMember(name)) << name;
    // This is the description's mark on a field that set does not take, not the share's own
    // read_only field. For a key "other" the request built below is {"name":"docs","other":{}}.
    if (key["read_only"].asBool()) {
      const Reply reply = Share("set", R"({"name":"docs",")" + name + R"(":{}})");
      EXPECT_EQ(reply.code, 2001) << name;
      continue;
    }
    const std::string type = key["type"].asString();
    // true is wrong for a text field, so it is the default. A boolean gets text instead, and an
    // array gets a number as its element, which tests the elements and not just the container.
    Json::Value wrong = true;
    if (type == "boolean") wrong = "yes";
    if (type == "array") wrong = ParseJson("[1]");
    Json::Value params = ParseJson(R"({"name":"docs"})");
    // When the key is "name" this replaces "docs", so the request then carries only {"name":true}.
    params[name] = wrong;
    const Reply reply = CallApi(ZEVO_SHARES_MODULE_PATH, kApi, 1, "set", params);
    EXPECT_EQ(reply.code, key["refused_with"].asInt()) << name << "\n" << reply;
    EXPECT_EQ(reply.data["field"], name) << reply;
  }
  for (const std::string& member : docs.getMemberNames()) {
    EXPECT_EQ(described.count(member), 1u) << member << " is listed but not described";
  }
}

}  // namespace
}  // namespace zevo::test
