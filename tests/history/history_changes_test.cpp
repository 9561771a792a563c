// The changed keys between two settings documents, and the restore request
// built from an entry's "before" document and the current one.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/strict_json.h"
#include "history/changed_keys.h"
#include "history/restore_request.h"
#include "profiles/smb_share/smb_share_profile.h"

namespace zevo::history {
namespace {

// Checks which settings count as changed between two JSON documents, and what request would bring
// an earlier state back. Each test runs a table of literal documents, parsed here, through
// ChangedKeys or PlanRestore and compares keys, requests and the items reported as not restorable.
// The text "null" stands for a document that was not read. For restores the literals are first
// wrapped in a history entry, and the current settings are passed beside it. A parse error is a
// non-fatal failure, so the test goes on with whatever value was left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(dispatch::ParseStrictJson(text, &value, &error)) << error << " in " << text;
  return value;
}

// Used only in failure messages. toStyledString ends its text with a newline, so each value closes
// its own line.
std::string Describe(const std::vector<ChangedKey>& changed) {
  std::string text;
  for (const ChangedKey& change : changed) {
    text += change.key + ":" + change.before.toStyledString() + "->" + change.after.toStyledString();
  }
  return text;
}

// A null document on either side gives no changes at all, rather than listing each key of the
// other side as new or gone.
TEST(ChangedKeysTest, ListsEveryKeyThatDiffersInTypeOrValue) {
  const struct {
    const char* before;
    const char* after;
    std::vector<std::string> keys;
  } cases[] = {
      {R"({"a":1,"b":"x"})", R"({"a":1,"b":"x"})", {}},
      {R"({"workgroup":"A","wins":""})", R"({"workgroup":"B","wins":""})", {"workgroup"}},
      {R"({"a":true})", R"({"a":1})", {"a"}},  // type counts
      {R"({"a":1})", R"({"a":1,"new":false})", {"new"}},
      {R"({"gone":1,"b":2})", R"({"b":3})", {"b", "gone"}},  // key order
      {"null", R"({"a":1})", {}},  // nothing read before the call
      {R"({"a":1})", "null", {}},
  };
  for (const auto& c : cases) {
    const std::vector<ChangedKey> changed = ChangedKeys(Parse(c.before), Parse(c.after));
    std::vector<std::string> keys;
    for (const ChangedKey& change : changed) keys.push_back(change.key);
    // Compares order as well as content: for the row with "gone" and "b", the changed "b" must
    // come before the removed "gone".
    EXPECT_EQ(keys, c.keys) << c.before << " -> " << c.after << ": " << Describe(changed);
  }
  // A key missing on one side has a null value there: "gone" goes from 1 to null and "new" from
  // null to "x".
  const std::vector<ChangedKey> changed =
      ChangedKeys(Parse(R"({"gone":1})"), Parse(R"({"new":"x"})"));
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].before, 1);
  EXPECT_TRUE(changed[0].after.isNull());
  EXPECT_TRUE(changed[1].before.isNull());
  EXPECT_EQ(changed[1].after, "x");
}

// The version a restore sends: the API's current one.
constexpr int kSetVersion = 3;

// Leaves request and reply at their defaults. Tests about another method or API overwrite those
// fields on the returned entry.
Entry SetEntryOf(const std::string& before, const std::string& after) {
  Entry entry;
  entry.id = 7;
  entry.api = "ZEVO.Core.FileServ.SMB";
  entry.method = "set";
  entry.before = Parse(before);
  entry.after = Parse(after);
  return entry;
}

// The request has enable_samba even when it is unchanged, while changes counts only values that
// differ. In the third row enable_samba, smb_max_protocol and vetofile differ, which makes 3, yet
// four keys are sent because enable_vetofile goes along with vetofile. In the first row wins is
// equal on both sides and stays out.
TEST(RestorePlanTest, CarriesTheServiceAndEveryKeyThatDiffersNow) {
  const struct {
    const char* before;   // the entry's "before" document
    const char* current;  // the settings now
    const char* request;  // the set that brings "before" back
    size_t changes;       // keys whose value it changes
  } cases[] = {
      {R"({"enable_samba":true,"workgroup":"A","wins":""})",
       R"({"enable_samba":true,"workgroup":"B","wins":""})",
       R"({"enable_samba":true,"workgroup":"A"})", 1},
      // already in place: the service only, which changes nothing
      {R"({"enable_samba":true,"workgroup":"A"})", R"({"enable_samba":true,"workgroup":"A"})",
       R"({"enable_samba":true})", 0},
      {R"({"enable_samba":false,"smb_max_protocol":3,"enable_vetofile":true,"vetofile":"*.tmp"})",
       R"({"enable_samba":true,"smb_max_protocol":1,"enable_vetofile":true,"vetofile":"*.bak"})",
       R"({"enable_samba":false,"smb_max_protocol":3,"enable_vetofile":true,"vetofile":"*.tmp"})", 3},
      // keys the module takes only together go together
      {R"({"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0})",
       R"({"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":1})",
       R"({"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0})", 1},
      {R"({"enable_samba":true,"enable_symlink":true,"enable_widelink":false})",
       R"({"enable_samba":true,"enable_symlink":true,"enable_widelink":true})",
       R"({"enable_samba":true,"enable_symlink":true,"enable_widelink":false})", 1},
      {R"({"enable_samba":true,"enable_symlink":false,"enable_widelink":false})",
       R"({"enable_samba":true,"enable_symlink":true,"enable_widelink":false})",
       R"({"enable_samba":true,"enable_symlink":false,"enable_widelink":false})", 1},
  };
  for (const auto& c : cases) {
    // The entry's "after" is null here, so a plan must be possible from "before" and the current
    // settings alone.
    const RestorePlan plan = PlanRestore(SetEntryOf(c.before, "null"), Parse(c.current), kSetVersion);
    ASSERT_TRUE(plan.possible) << plan.refusal;
    EXPECT_EQ(plan.request, Parse(c.request)) << c.before << " now " << c.current;
    EXPECT_TRUE(plan.notRestored.empty()) << c.before;
    EXPECT_EQ(plan.changes.size(), c.changes) << c.before;
  }
  // The changes of a plan run from the present to the restored state, so their "before" is the
  // current value and not the one in the entry's "before" document.
  const RestorePlan plan = PlanRestore(SetEntryOf(R"({"enable_samba":true,"workgroup":"A"})", "null"),
                                       Parse(R"({"enable_samba":true,"workgroup":"B"})"), kSetVersion);
  ASSERT_EQ(plan.changes.size(), 1u);
  EXPECT_EQ(plan.changes[0].key, "workgroup");
  EXPECT_EQ(plan.changes[0].before, "B");  // now
  EXPECT_EQ(plan.changes[0].after, "A");   // brought back
}

// The plan stays possible when the patterns cannot come back; the key is reported in notRestored
// instead. That happens in the rows where "before" has an empty pattern, or has enable_vetofile
// off with a pattern unlike the current one. Going from an empty pattern back to "*.tmp" is
// restorable.
TEST(RestorePlanTest, NamesBlockedNamePatternsThatASetCannotBringBack) {
  const struct {
    const char* before;
    const char* current;
    bool restorable;
  } cases[] = {
      {R"({"enable_samba":true,"enable_vetofile":true,"vetofile":"*.tmp"})",
       R"({"enable_samba":true,"enable_vetofile":true,"vetofile":""})", true},
      {R"({"enable_samba":true,"enable_vetofile":true,"vetofile":""})",
       R"({"enable_samba":true,"enable_vetofile":true,"vetofile":"*.tmp"})", false},
      {R"({"enable_samba":true,"enable_vetofile":false,"vetofile":"*.tmp"})",
       R"({"enable_samba":true,"enable_vetofile":true,"vetofile":"*.bak"})", false},
  };
  for (const auto& c : cases) {
    const RestorePlan plan = PlanRestore(SetEntryOf(c.before, "null"), Parse(c.current), kSetVersion);
    ASSERT_TRUE(plan.possible) << plan.refusal;
    // Fatal on a wrong size, because the next check indexes the first element.
    ASSERT_EQ(plan.notRestored.size(), c.restorable ? 0u : 1u) << c.before << " now " << c.current;
    if (!c.restorable) {
      EXPECT_EQ(plan.notRestored[0].key, "vetofile");
    }
  }
}

// The password counts as cleared when enable_samba and enable_local_master_browser are both true
// after the entry but were not both true before it. The first two rows reach that state by turning
// on one setting each. The third was already there and the fourth never gets there.
TEST(RestorePlanTest, NamesTheGuestPasswordWhenTheEntryClearedIt) {
  const struct {
    const char* before;
    const char* after;
    bool guestCleared;
  } cases[] = {
      {R"({"enable_samba":true,"enable_local_master_browser":false})",
       R"({"enable_samba":true,"enable_local_master_browser":true})", true},
      {R"({"enable_samba":false,"enable_local_master_browser":true})",
       R"({"enable_samba":true,"enable_local_master_browser":true})", true},
      {R"({"enable_samba":true,"enable_local_master_browser":true})",
       R"({"enable_samba":true,"enable_local_master_browser":true})", false},
      {R"({"enable_samba":false,"enable_local_master_browser":false})",
       R"({"enable_samba":true,"enable_local_master_browser":false})", false},
  };
  for (const auto& c : cases) {
    // The entry's "after" also serves as the current settings, as if nothing had changed since the
    // call.
    const RestorePlan plan = PlanRestore(SetEntryOf(c.before, c.after), Parse(c.after), kSetVersion);
    ASSERT_TRUE(plan.possible) << plan.refusal;
    ASSERT_EQ(plan.notRestored.size(), c.guestCleared ? 1u : 0u) << c.before << " -> " << c.after;
    if (c.guestCleared) {
      EXPECT_EQ(plan.notRestored[0].key, "guest_password");
    }
  }
}

// Each row lacks something different: a method that can be undone, a "before" document,
// enable_samba inside "before", or the current settings. A "before" without enable_samba is
// refused with the same reason as a null one.
TEST(RestorePlanTest, RefusesEntriesWithoutSettingsToGoBackTo) {
  Entry cleanCache = SetEntryOf("null", "null");
  cleanCache.method = "clean_cache";
  const Json::Value current = Parse(R"({"enable_samba":true})");
  const struct {
    Entry entry;
    Json::Value current;
    // A piece of text that must occur somewhere in the refusal, not the whole message.
    const char* reason;
  } cases[] = {
      {cleanCache, current, "clean_cache"},
      {SetEntryOf("null", "null"), current, "no settings"},
      {SetEntryOf(R"({"workgroup":"A"})", "null"), current, "no settings"},
      {SetEntryOf(R"({"enable_samba":true})", "null"), Json::Value(), "current settings"},
  };
  for (const auto& c : cases) {
    const RestorePlan plan = PlanRestore(c.entry, c.current, kSetVersion);
    EXPECT_FALSE(plan.possible) << c.reason;
    EXPECT_NE(plan.refusal.find(c.reason), std::string::npos) << plan.refusal;
  }
}

// A shares entry keeps the share its call named, keyed by name; the way
// back is a set of the fields that differ, a remove of a share the call
// created, or the re-creation of one it removed.
TEST(RestorePlanTest, SharesComeBackAsTheyWereBeforeTheEntry) {
  // The two versions differ in the case of the name and in the comment. Going back from b to a
  // therefore sends only the comment, under the current spelling "Team"; path and read_only are
  // equal and left out.
  const std::string a = R"({"name":"team","path":"/tmp","comment":"A","read_only":true,"other":{}})";
  const std::string b = R"({"name":"Team","path":"/tmp","comment":"B","read_only":true,"other":{}})";
  // Has an entry under "other", which the request that re-creates the share does not carry. The
  // plan must name "other" as not restored.
  const std::string withOther =
      R"({"name":"team","path":"/tmp","comment":"A","read_only":true,"other":{"hide dot files":"no"}})";
  const struct {
    const char* what;
    // The request supplies the share's name, while before and current are objects keyed by share
    // name, where "{}" means the share does not exist.
    std::string request, before, current;
    const char* method;
    std::string sent;
    std::vector<std::string> notRestored;
  } cases[] = {
      {"a changed field, the name compared without case", R"({"name":"TEAM","comment":"B"})",
       "{\"team\":" + a + "}", "{\"Team\":" + b + "}", "set",
       R"({"name":"Team","comment":"A"})", {}},
      {"a share the call created", R"({"name":"team","path":"/tmp"})", "{}",
       "{\"Team\":" + b + "}", "remove", R"({"name":"Team"})", {}},
      {"a share the call removed", R"({"name":"team"})", "{\"team\":" + withOther + "}", "{}",
       "set", R"({"name":"team","path":"/tmp","comment":"A","read_only":true})", {"other"}},
      {"nothing differs", R"({"name":"team","comment":"A"})", "{\"team\":" + a + "}",
       "{\"team\":" + a + "}", "set", R"({"name":"team"})", {}},
  };
  for (const auto& c : cases) {
    Entry entry = SetEntryOf(c.before, "null");
    entry.api = profiles::smb_share::kSmbShareApi;
    entry.request = Parse(c.request);
    // Shares entries are planned with version 1 here, not with kSetVersion.
    const RestorePlan plan = PlanRestore(entry, Parse(c.current), 1);
    ASSERT_TRUE(plan.possible) << c.what << ": " << plan.refusal;
    EXPECT_EQ(plan.method, c.method) << c.what;
    EXPECT_EQ(plan.request, Parse(c.sent)) << c.what << ": " << plan.request.toStyledString();
    std::vector<std::string> kept;
    for (const NotRestored& item : plan.notRestored) kept.push_back(item.key);
    // An exact list, so a plan that reports more than the expected keys fails too.
    EXPECT_EQ(kept, c.notRestored) << c.what;
    // One change, the share's, from what it is now to what it was.
    const bool same = c.before == c.current;
    // The documents are compared as text, which works because equal rows are built from the same
    // string. Only the last row is equal and expects no change.
    ASSERT_EQ(plan.changes.size(), same ? 0u : 1u) << c.what << ": " << Describe(plan.changes);
    if (!same) {
      // For the share the call created, "before" is "{}", so the lookup yields null and the change
      // must end in null, meaning no share.
      EXPECT_EQ(plan.changes[0].after, Parse(c.before)[plan.changes[0].key]) << c.what;
    }
  }
}

}  // namespace
}  // namespace zevo::history
