// Share sections of smb.conf read and edited as text, and the refusals of a
// share's fields, without a module or a tree.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "shares/checks/path_check.h"
#include "shares/checks/share_checks.h"
#include "shares/sections/conf_text.h"
#include "shares/sections/share_fields.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_folder.h"

namespace {

using shares::ConfText;
using zevo::test::ParseJson;

// What a person writes by hand: comments of both kinds, tabs, synonyms,
// a continued line, a commented-out parameter, parameters the API does not
// model, and the sections that are not shares.
const char kHandWritten[] =
    "# Written by hand\n"
    "[global]\n"
    "\tworkgroup = HOME\n"
    "\n"
    "; the team's files\n"
    "[Team]\n"
    "\tPath=/srv/team\n"
    "\twriteable = yes\n"
    "\tcreate mask = 0660   \n"
    "\tvalid users = alice, \"bob smith\" @staff\n"
    "\tcomment = Line one \\\n"
    "\t  continued\n"
    "\tvfs objects = catia recycle\n"
    "\trecycle:repository = .recycle\n"
    "   # browseable = no\n"
    "\n"
    "# printers below\n"
    "[printers]\n"
    "\tpath = /var/spool\n";


// With an empty indentation jsoncpp writes everything on one line without blanks. Object members
// come out sorted by name, so expected texts must list them that way, from "audit" to
// "write_list".
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Parses `text` afresh on every call, so cases cannot affect one another. `section` should already
// be in the text; a new one needs AppendSection first.
std::string Edited(const std::string& text, const std::string& section, const std::string& json) {
  ConfText conf(text);
  shares::ApplyFields(&conf, section, ParseJson(json));
  return conf.Text();
}

// Parsing and printing without an edit must give the input back. The texts hold what a rebuild
// from parsed values would lose: a missing last line ending, CRLF, a parameter before any section,
// and lines that are no parameter at all.
TEST(ConfText, KeepsEveryByteOfWhatItDoesNotEdit) {
  const char* const kTexts[] = {
      kHandWritten, "", "\n\n", "[a]\n path = /x",  // no final line ending
      "[a]\r\n\tpath = /x\r\n; note\r\n",         // CRLF throughout
      "stray = before any section\n[a]\n=\nno equals sign\n",
  };
  for (const char* text : kTexts) EXPECT_EQ(ConfText(text).Text(), text) << text;
}

TEST(ConfText, ReadsSectionsAndParametersAsSambaDoes) {
  const ConfText conf(kHandWritten);
  // global and printers count here as well: ConfText keeps sections of every kind and does not
  // decide which are shares.
  ASSERT_EQ(conf.Sections().size(), 3u);
  const shares::Section* team = conf.Find("TEAM");  // names compare without case
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->name, "Team");
  // Path, writeable, create mask, valid users, comment, vfs objects and recycle:repository make
  // seven. The continued comment counts once and the commented-out browseable not at all.
  ASSERT_EQ(team->parameters.size(), 7u);
  EXPECT_EQ(team->parameters[0].key, "path");
  // The file has blanks after 0660, and they are not part of the value.
  EXPECT_EQ(team->parameters[2].value, "0660");
  // The backslash, the line break and the blanks that open the next line all vanish; the single
  // blank before the backslash is what separates the words.
  EXPECT_EQ(team->parameters[4].value, "Line one continued");
  // first and last are line positions. The parameter covers two lines, and an edit has to replace
  // both or "continued" would be left behind as a stray line.
  EXPECT_EQ(team->parameters[4].last, team->parameters[4].first + 1);
}

// One Samba line can feed two places: of "catia recycle" the recycle part becomes recycle_bin and
// only catia stays in other, while recycle:repository is not listed there. browseable is true
// because its only line is commented out.
TEST(ShareOf, ReadsTheFieldsThroughSynonymsAndKeepsTheRestAsOther) {
  const ConfText conf(kHandWritten);
  EXPECT_EQ(Compact(shares::ShareOf(*conf.Find("team"))),
            "{\"audit\":false,\"browseable\":true,\"comment\":\"Line one continued\","
            "\"guest_ok\":false,\"name\":\"Team\",\"other\":{\"create mask\":\"0660\","
            "\"vfs objects\":\"catia\"},\"path\":\"/srv/team\",\"read_only\":false,"
            "\"recycle_bin\":true,\"valid_users\":[\"alice\",\"bob smith\",\"@staff\"],"
            "\"write_list\":[]}");
}

// read_only may come from "read only" or, inverted, from writable and write ok. These all set one
// value, so "read only = yes" followed by "write ok = yes" ends as false.
TEST(ShareOf, ReadsBooleansInEverySpellingAndTheLastLineWins) {
  struct {
    const char* lines;
    bool readOnly;
    bool guestOk;
  } cases[] = {
      {"", true, false},  // Samba's defaults
      {"read only = No\npublic = true\n", false, true},
      {"writable = off\nguest ok = 1\n", true, true},
      {"read only = yes\nwrite ok = yes\n", false, false},  // the later one
      {"read only = maybe\n", true, false},                 // not a boolean: the default
  };
  for (const auto& c : cases) {
    const ConfText conf(std::string("[s]\npath = /x\n") + c.lines);
    const Json::Value share = shares::ShareOf(*conf.Find("s"));
    EXPECT_EQ(share["read_only"].asBool(), c.readOnly) << c.lines;
    EXPECT_EQ(share["guest_ok"].asBool(), c.guestOk) << c.lines;
  }
}

// An empty list deletes its line and does not write an empty value. Turning the recycle bin off
// takes recycle out of "vfs objects" and drops its repository line, but leaves catia, which
// belongs to someone else.
TEST(ApplyFields, ChangesOnlyTheLinesOfTheFieldsPresent) {
  struct {
    const char* request;
    const char* before;  // lines of [Team] that change
    const char* after;
  } cases[] = {
      // The line Samba reads is rewritten in the canonical spelling, with
      // its indentation.
      {R"({"read_only":true})", "\twriteable = yes\n", "\tread only = yes\n"},
      {R"({"comment":"One line"})", "\tcomment = Line one \\\n\t  continued\n",
       "\tcomment = One line\n"},
      {R"({"valid_users":[]})", "\tvalid users = alice, \"bob smith\" @staff\n", ""},
      {R"({"recycle_bin":false})",
       "\tvfs objects = catia recycle\n\trecycle:repository = .recycle\n",
       "\tvfs objects = catia\n"},
      {R"({"audit":true})", "\trecycle:repository = .recycle\n",
       "\trecycle:repository = .recycle\n\tfull_audit:prefix = %u|%I|%S\n"
       "\tfull_audit:success = mkdirat renameat unlinkat pwrite pwrite_send\n"
       "\tfull_audit:failure = none\n"},
      // Already so: not a byte moves, whatever the spelling.
      {R"({"read_only":false,"path":"/srv/team","recycle_bin":true,)"
       R"("valid_users":["alice","bob smith","@staff"]})", "", ""},
  };
  for (const auto& c : cases) {
    std::string expected = kHandWritten;
    // An empty `before` marks a request that asks for what the file already says, so the expected
    // text stays the whole input.
    if (*c.before != '\0') {
      const size_t at = expected.find(c.before);
      ASSERT_NE(at, std::string::npos) << c.before;
      expected.replace(at, std::string(c.before).size(), c.after);
    }
    std::string edited = Edited(kHandWritten, "Team", c.request);
    // Turning audit on changes two separate places, but a case holds only one pair of texts. The
    // pair covers the added lines, and the module list is changed here; 13 is the length of "catia
    // recycle".
    if (std::string(c.request).find("audit") != std::string::npos) {
      // full_audit goes first among the modules.
      expected.replace(expected.find("catia recycle"), 13, "full_audit catia recycle");
    }
    EXPECT_EQ(edited, expected) << c.request;
  }
}

TEST(ApplyFields, AddsMissingParametersAfterTheSectionsLast) {
  std::string text = "[a]\n  path = /x\n# about b\n[b]\n";
  // New lines copy the two-blank indentation of the path line and go in before "# about b", which
  // belongs to the next section.
  EXPECT_EQ(Edited(text, "a", R"({"guest_ok":true,"write_list":["@staff","root"]})"),
            "[a]\n  path = /x\n  guest ok = yes\n  write list = @staff root\n# about b\n[b]\n");
  // A section without parameters has no indentation to copy, so three blanks are used, and the
  // header gets the line ending it lacked.
  EXPECT_EQ(Edited("[a]", "a", R"({"comment":"c"})"), "[a]\n   comment = c\n");
}

TEST(ConfText, AddsAndRemovesASectionLeavingTheOthersAsTheyWere) {
  ConfText conf(kHandWritten);
  conf.AppendSection("new");
  shares::ApplyFields(&conf, "new", ParseJson(R"({"path":"/srv/new","read_only":false})"));
  // The new section is set off by a blank line. RemoveSection has to take that line away again for
  // the next comparison to hold.
  EXPECT_EQ(conf.Text(), std::string(kHandWritten) +
                             "\n[new]\n   path = /srv/new\n   read only = no\n");
  conf.RemoveSection("NEW");
  EXPECT_EQ(conf.Text(), kHandWritten);

  // A section in the middle goes with the comment above it; the comment of
  // the next one stays.
  conf.RemoveSection("team");
  // The blank line above the team's comment stays, whereas the commented-out browseable line and
  // the blank line after it go with the section they stood in.
  EXPECT_EQ(conf.Text(),
            "# Written by hand\n[global]\n\tworkgroup = HOME\n\n"
            "# printers below\n[printers]\n\tpath = /var/spool\n");
}

TEST(SplitNameList, SplitsAsSambaDoes) {
  struct {
    const char* value;
    const char* names;  // joined by "|"
  } cases[] = {
      {"", ""}, {"a", "a"}, {"a,b  c", "a|b|c"}, {" ,a, ", "a"},
      {"\"x y\" @g", "x y|@g"}, {"a,,\"\"", "a"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Blanks and commas both separate, and empty names are dropped, even quoted ones. An empty
    // name after "a" would show up as "a|".
    for (const std::string& name : shares::SplitNameList(c.value)) {
      joined += (joined.empty() ? "" : "|") + name;
    }
    EXPECT_EQ(joined, c.names) << c.value;
  }
}

TEST(CheckShareName, RefusesWhatSambaCannotServe) {
  struct {
    const char* json;  // the name's JSON value
    const char* reason;  // "" for accepted
  } cases[] = {
      {"\"team\"", ""},
      {"\"Team files 2027\"", ""},
      {"\"caf\xc3\xa9\"", ""},
      {"\"\"", "empty"},
      {"\" team\"", "has blanks at either end"},
      {"\"team\\t\"", "has blanks at either end"},
      {"\"a\\nb\"", "holds a control character"},
      {"\"GLOBAL\"", "a name Samba reserves"},
      {"\"IPC$\"", "a name Samba reserves"},
      {"\"print$\"", "a name Samba reserves"},
      {"3", "must be a string"},
      {"null", "must be a string"},
  };
  for (const auto& c : cases) {
    // The names are given as JSON so that a number and null can be tried too. An accepted name has
    // an empty reason.
    EXPECT_EQ(shares::CheckShareName(ParseJson(c.json)).reason, c.reason) << c.json;
  }
  for (char bad : std::string("[]\\/:;|=,+*?<>\"")) {
    // The leading "a" keeps the name from being empty or blank at its start, so the refusal is due
    // to the added character.
    const shares::Refusal refusal = shares::CheckShareName(Json::Value(std::string("a") + bad));
    EXPECT_EQ(refusal.field, "name") << bad;
  }
  // A Refusal is true when there is something to refuse, so false means the name was accepted. 80
  // characters are the most allowed and 81 are too many.
  EXPECT_FALSE(shares::CheckShareName(Json::Value(std::string(80, 'x'))));
  EXPECT_EQ(shares::CheckShareName(Json::Value(std::string(81, 'x'))).reason,
            "longer than 80 characters");
  // Characters, not bytes: 80 two-byte letters fit.
  std::string wide;
  // Each letter takes two bytes, which makes 160 bytes in all; a limit counted in bytes would
  // refuse this name.
  for (int i = 0; i < 80; ++i) wide += "\xc3\xa9";
  EXPECT_FALSE(shares::CheckShareName(Json::Value(wide)));
}

TEST(PathRefusal, RefusesWhatMustNotBeShared) {
  zevo::test::TempFolder temp("share-path");
  const std::string folder = temp.path() + "/data";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The link's own path lies in the temporary folder, so only following it reveals /etc. The
  // expected reason names that target.
  ASSERT_EQ(symlink("/etc", (temp.path() + "/to-etc").c_str()), 0);
  const std::string file = temp.path() + "/file";
  // creat gives -1 on failure and close(-1) fails as well, so this one check covers both making
  // the file and closing it.
  ASSERT_EQ(close(creat(file.c_str(), 0644)), 0);
  // Paths are judged by where they lead: "//", "/./etc" and "/etc/ssl/" are refused like their
  // plain forms, and so are folders below a system folder. ".." is refused even where it leads
  // back to the same folder, as in folder + "/../data".
  struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder, ""},
      {folder + "/", ""},
      {"data", "not an absolute path"},
      {"", "not an absolute path"},
      {folder + "/../data", "holds \"..\""},
      {"/", "a system folder"},
      {"//", "a system folder"},
      {"/etc", "a system folder"},
      {"/etc/ssl/", "a system folder"},
      {"/usr/share", "a system folder"},
      {"/lib64", "a system folder"},
      {"/proc/1", "a system folder"},
      {"/var/lib/samba", "a system folder"},
      {"/var/lib/samba/private", "a system folder"},
      {"/./etc", "a system folder"},
      {temp.path() + "/to-etc", "leads to a system folder (/etc)"},
      {temp.path() + "/missing", "not an existing folder"},
      {file, "not an existing folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(shares::PathRefusal(c.path), c.reason) << c.path;
}

}  // namespace
