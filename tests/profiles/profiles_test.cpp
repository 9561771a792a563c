// The profiles as tables: every row of every profile walked, the lookups by
// an API's name, the current version, and the meanings the server gives a
// call's lines (the page's fixtures hold the same meanings).
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dispatch/strict_json.h"
#include "profiles/line_meanings.h"
#include "profiles/profile_list.h"

namespace zevo::profiles {
namespace {

// The version cases take the API's name from here; the log-line cases below spell it out, as it is
// part of the text they read.
constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";

// Expected values are written as JSON text and read with the server's own strict reader. A text
// that fails to parse is reported here, but the caller's comparison still runs, because a function
// that returns a value cannot use ASSERT.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(dispatch::ParseStrictJson(text, &value, &error)) << text << ": " << error;
  return value;
}

TEST(ProfileTable, EveryProfileIsWhole) {
  std::set<std::string> apis;
  int count = 0;
  // The list ends with a null pointer, and so do the owned files below; services and keys end at a
  // null name, log lines at number 0. A table without its end mark would send these loops past its
  // last row.
  for (const Profile* const* entry = AllProfiles(); *entry != nullptr; ++entry, ++count) {
    const Profile& profile = **entry;
    SCOPED_TRACE(profile.api);
    EXPECT_TRUE(apis.insert(profile.api).second) << "named twice";
    // Compares addresses, not contents: the lookup must return this very row. With two profiles of
    // one name, at least one of them would fail here.
    EXPECT_EQ(Find(profile.api), &profile);
    // Stops the test, since the lines below read through this pointer.
    ASSERT_NE(profile.keys, nullptr);
    EXPECT_STREQ(profile.keys->api, profile.api);
    EXPECT_EQ(KeysOf(profile.api), profile.keys);
    EXPECT_NE(std::strstr(profile.moduleFile, ".so"), nullptr) << profile.moduleFile;
    // ModulePaths puts the folder in front, as "/opt/modules/" in the next test, so the table
    // holds the bare name.
    EXPECT_EQ(std::strchr(profile.moduleFile, '/'), nullptr) << "a file name, in the folder";
    for (const char* const* file = profile.ownedFiles; *file != nullptr; ++file) {
      EXPECT_EQ((*file)[0], '/') << *file;
    }
    // The service whose clients are counted is one of its own.
    bool clientsServiceListed = profile.clientsService == nullptr;
    // A profile that counts no clients starts out as true, which also keeps the null name away
    // from strcmp.
    for (const Service* service = profile.services; service->name != nullptr; ++service) {
      clientsServiceListed = clientsServiceListed || std::strcmp(service->name, profile.clientsService) == 0;
    }
    EXPECT_TRUE(clientsServiceListed) << profile.clientsService;
    // The key every set carries is one the description requires.
    bool required = false;
    // Name and access must match in the same row: a key that is listed but not required does not
    // count.
    for (const describe::KeyRow* key = profile.keys->keys; key->name != nullptr; ++key) {
      required = required || (std::strcmp(key->name, profile.restore.requiredKey) == 0 &&
                              key->access == describe::Access::kRequired);
    }
    EXPECT_TRUE(required) << profile.restore.requiredKey;
    std::set<int> numbers;
    // Number 0 ends the list, so no line can have it; the check for a positive number is there for
    // negative ones. Numbers need to be unique within one profile only, as the set is new for
    // each.
    for (const LogLine* line = profile.logLines; line->number != 0; ++line) {
      EXPECT_GT(line->number, 0);
      EXPECT_TRUE(numbers.insert(line->number).second) << line->number << " twice";
      EXPECT_TRUE(line->failure != nullptr || line->request || line->keys != nullptr ||
                  line->locksKey != nullptr)
          << line->number << " says nothing";
    }
  }
  // Without this an empty list would pass, since the loop would check nothing.
  EXPECT_GE(count, 1);
  EXPECT_EQ(Find("ZEVO.Other"), nullptr);
  EXPECT_EQ(KeysOf("ZEVO.Other"), nullptr);
  EXPECT_EQ(Find(""), nullptr);
}

TEST(ProfileTable, ServicesAndModulesOfEveryProfile) {
  // The comparison includes the order, so a service added to a profile or moved within it changes
  // this expectation.
  EXPECT_EQ(AllServices(), (std::vector<std::string>{"samba", "nmbd", "winbindd"}));
  const std::vector<std::string> paths = ModulePaths("/opt/modules");
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths[0], "/opt/modules/libzevo-fileserv-smb.so");
}

TEST(CurrentVersion, IsTheHighestWithAGet) {
  using Row = ZEVO::APITableRow;
  // The rows stand for a module's method table. In the first case the versions come as 1, 3, 2, so
  // taking the last row would give 2 and only the highest gives 3. Version 0 means that the API
  // has no get.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int current;
  };
  const Case cases[] = {
      {"the highest get", {{kSmb, 1, "get", nullptr}, {kSmb, 3, "get", nullptr},
                           {kSmb, 2, "get", nullptr}}, 3},
      {"a higher set alone does not count", {{kSmb, 2, "get", nullptr},
                                              {kSmb, 4, "set", nullptr}}, 2},
      {"another API's get does not count", {{"ZEVO.Other", 9, "get", nullptr},
                                             {kSmb, 1, "get", nullptr}}, 1},
      {"no get at all", {{kSmb, 3, "set", nullptr}}, 0},
      {"no rows", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurrentVersion(c.rows, kSmb), c.current) << c.what;
  }
}

TEST(LineMeaning, ModuleAndSystemLines) {
  struct Case {
    const char* line;
    const char* meaning;  // JSON; "null" for none
  };
  // Near misses are included on purpose: 47a6 starts with digits but is no number, 12345678901
  // does not fit a 32-bit int, and ":476" without words after it is no line.
  const Case cases[] = {
      // The page's fixtures: a failed step, the request line, the system's reason.
      {"ZEVO.Core.FileServ.SMB:476 Failed to set workgroup.",
       R"({"api":"ZEVO.Core.FileServ.SMB","number":476,"text":"Failed to set workgroup.",)"
       R"("failure":"writing the workgroup failed"})"},
      {R"(ZEVO.Core.FileServ.SMB:1160 Request: {"enable_samba":true,"workgroup":"FULLDISK"})",
       R"({"api":"ZEVO.Core.FileServ.SMB","number":1160,)"
       R"("text":"Request: {\"enable_samba\":true,\"workgroup\":\"FULLDISK\"}","request":true})"},
      {"syslib: cannot write /etc/samba/smb.conf: No space left on device",
       R"({"system":{"action":"write","path":"/etc/samba/smb.conf",)"
       R"("reason":"No space left on device"}})"},
      // Refused only together, and a key that cannot change now.
      {"ZEVO.Core.FileServ.SMB:1013 The range is empty.",
       R"({"api":"ZEVO.Core.FileServ.SMB","number":1013,"text":"The range is empty.",)"
       R"("keys":["smb_min_protocol","smb_max_protocol"]})"},
      {"ZEVO.Core.FileServ.SMB:470 Joined.",
       R"({"api":"ZEVO.Core.FileServ.SMB","number":470,"text":"Joined.",)"
       R"("failure":"the workgroup cannot change while the appliance is joined to a domain",)"
       R"("locks":"workgroup"})"},
      // A number the profile gives no meaning: its words still.
      {"ZEVO.Core.FileServ.SMB:991 Bad type.",
       R"({"api":"ZEVO.Core.FileServ.SMB","number":991,"text":"Bad type."})"},
      // Not a line of a known API, or not in the form.
      {"ZEVO.Other:476 Failed to set workgroup.", "null"},
      {"ZEVO.Core.FileServ.SMB:47a6 x", "null"},
      {"ZEVO.Core.FileServ.SMB: x", "null"},
      {"ZEVO.Core.FileServ.SMB:476", "null"},
      {"ZEVO.Core.FileServ.SMB:12345678901 x", "null"},
      // The server's own lines of a call and a preview.
      {"call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: success",
       R"({"server":"call"})"},
      {"preview by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: error 2001",
       R"({"server":"preview"})"},
      {"login of admin from 127.0.0.1: accepted", "null"},
      {"syslib: cannot write", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) {
    // Both sides are compared as JSON values, so the order of the members does not matter; "null"
    // parses to the null value, which stands for no meaning.
    EXPECT_EQ(LineMeaning(c.line), Parse(c.meaning)) << c.line;
  }
}

TEST(LineMeaning, AddedToEachLineThatHasOne) {
  // One element of each kind: a line with a meaning, a line without one, an entry with no line at
  // all, and a number where an object is usual.
  const Json::Value lines = Parse(
      R"([{"time":"t","line":"ZEVO.Core.FileServ.SMB:1145 Request: {}"},{"time":"t","line":"x"},)"
      R"({"time":"t"},7])");
  const Json::Value explained = WithMeanings(lines);
  // Elements are only added to, never dropped, so the indexes below match those of the input.
  ASSERT_EQ(explained.size(), 4u);
  EXPECT_EQ(explained[0]["meaning"]["request"], true);
  EXPECT_EQ(explained[0]["line"], lines[0]["line"]);
  EXPECT_EQ(explained[1], lines[1]);  // no meaning, nothing added
  EXPECT_EQ(explained[2], lines[2]);
  EXPECT_EQ(explained[3], lines[3]);
  // Null in place of a list comes back as null, not as an empty array.
  EXPECT_EQ(WithMeanings(Json::Value()), Json::Value());
}

}  // namespace
}  // namespace zevo::profiles
