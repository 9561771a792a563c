// zevo-api preview as a process on a fresh copy of the sample tree: what it
// reports for each kind of call, and that the tree and the running daemons
// stay exactly as they were.
#include <gtest/gtest.h>
#include <json/value.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dispatch/strict_json.h"
#include "tests/harness/sample_tree_test.h"
#include "tests/preview/tree_state.h"
#include "tests/support/file_text.h"
#include "tests/support/process.h"
#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

const std::string kHost = ZEVO_API_PROGRAM;
constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";

// Failure text for the assertions: exit code, then both output streams, so a failed process
// explains itself in the test log.
std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\nstdout: " + result.out +
         "\nstderr: " + result.err;
}

// Replaces the whole file, in binary mode so the bytes land exactly as given. The folder must
// already exist, which is why SetUp creates /var/cache/samba before writing into it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Each test gets its own prepared tree in tree_ and its snapshot in before_. Tests run the program
// through Host or Preview and then compare the tree with before_.
class PreviewTest : public SampleTreeTest {
 protected:
  void SetUp() override {
    SampleTreeTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // steps below would go on with a tree that may not be there.
    if (HasFatalFailure()) return;
    // Cache files for clean_cache to remove: one by name, one behind
    // winbindd's cache link.
    fs::create_directories(tree_ + "/var/cache/samba");
    WriteFile(tree_ + "/var/lib/samba/registry.tdb", "registry\n");
    WriteFile(tree_ + "/var/cache/samba/winbindd_cache.tdb", "winbindd cache\n");
    // The link target is the path as seen inside the sandbox, without the tree_ prefix. Followed
    // from outside, it would lead to the machine's own /var/cache.
    fs::create_symlink("/var/cache/samba/winbindd_cache.tdb",
                       tree_ + "/var/lib/samba/winbindd_cache.tdb");
    // Local master off, so that a call can switch it on (Samba's default).
    std::string conf;
    ASSERT_TRUE(ReadWholeFile(tree_ + "/etc/samba/smb.conf", &conf));
    // The 9 is the length of "[global]\n": eight characters and the newline. The header is written
    // back with the new option directly below it. A configuration without that header makes find
    // return npos, and replace then throws std::out_of_range.
    conf.replace(conf.find("[global]\n"), 9, "[global]\n   local master = no\n");
    WriteFile(tree_ + "/etc/samba/smb.conf", conf);
    // The sandbox makes its own folders in the tree on first use; the
    // state compared is the tree as any use of --root leaves it.
    const ProcessResult primed = Host({"--root", tree_, "exec", "--", "true"});
    ASSERT_EQ(primed.exitCode, 0) << Describe(primed);
    // Must stay the last step: anything changed in the tree after this snapshot, by the setup or
    // by the sandbox's first use, would show up as a difference in every test that compares.
    before_ = ReadTreeState(tree_);
  }

  ProcessResult Host(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{kHost};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
  }

  // Null params leaves the argument out altogether, which is how clean_cache and get are called
  // here; an empty string would be passed on as an argument of its own.
  ProcessResult Preview(int version, const std::string& method, const char* params) const {
    std::vector<std::string> args{"--root", tree_, "preview", kApi, std::to_string(version),
                                  method};
    if (params != nullptr) args.emplace_back(params);
    return Host(args);
  }

  TreeState before_;
};

// The "data" of a preview's answer line; null when it is not one.
Json::Value PreviewData(const ProcessResult& result) {
  Json::Value line;
  std::string error;
  // The order matters: the output is parsed only after exit code 0, and "success" is read only
  // once parsing has filled the line. This "success" belongs to the preview itself. A call the
  // module refuses still passes here, with its error inside data["reply"].
  if (result.exitCode != 0 || !dispatch::ParseStrictJson(result.out, &line, &error) ||
      !line["success"].asBool()) {
    return Json::Value();
  }
  return line["data"];
}

// Joins each entry as "action service", for example "restart nmbd", in the order of the answer, so
// comparisons check the sequence too. A missing "services" member reads as an empty list.
std::vector<std::string> ServicesOf(const Json::Value& data) {
  std::vector<std::string> services;
  for (const Json::Value& service : data["services"]) {
    services.push_back(service["action"].asString() + " " + service["service"].asString());
  }
  return services;
}

std::vector<std::string> PathsOf(const Json::Value& data) {
  std::vector<std::string> paths;
  for (const Json::Value& file : data["files"]) paths.push_back(file["path"].asString());
  return paths;
}

// Joins the diffs of all files into one text to search. An entry without a "diff" member, such as
// /etc/shadow, adds an empty string.
std::string DiffsOf(const Json::Value& data) {
  std::string diffs;
  for (const Json::Value& file : data["files"]) diffs += file["diff"].asString();
  return diffs;
}

std::vector<std::string> EventCodesOf(const Json::Value& data) {
  std::vector<std::string> codes;
  for (const Json::Value& event : data["events"]) codes.push_back(event["code"].asString());
  return codes;
}

struct PreviewCase {
  const char* name;
  int version;
  const char* method;
  const char* params;  // null: a call without parameters
  int replyError;      // the module's error code, 0 for success
  std::vector<std::string> services;
  // What the preview says happens to connected clients: "kept" or "disconnected" in this table.
  const char* clients;
  std::vector<std::string> files;  // sorted by path
  // Searched as substrings of the joined diffs. A leading and a trailing "\n" pin an entry to one
  // complete line, so "\n+   workgroup = NEWGROUP\n" does not match a longer name. Entries for a
  // "---" header omit the leading newline, since a header can be the very first line.
  std::vector<const char*> diffLines;  // lines the diffs must hold
  std::vector<std::string> eventCodes;
};

// Expectations hold for the tree as SetUp leaves it: "guest account opened" finds "+   local
// master = yes" only because local master was set to no there, and clean_cache lists the two cache
// files written there. In "refused value" the C++ "\\n" becomes the JSON escape \n, so the
// workgroup name contains a real line break and the reply carries error 2001.
const PreviewCase kCases[] = {
    {"workgroup change restarts everything", 3, "set",
     R"({"enable_samba":true,"workgroup":"NEWGROUP"})", 0,
     {"restart nmbd", "restart winbindd", "restart samba"}, "disconnected",
     {"/etc/samba/smb.conf"},
     {"\n-   workgroup = WORKGROUP\n", "\n+   workgroup = NEWGROUP\n"},
     {"0x11800506"}},
    {"protocol change in version 3 restarts samba", 3, "set",
     R"({"enable_samba":true,"smb_max_protocol":2})", 0, {"restart samba"}, "disconnected",
     {"/etc/samba/smb.conf"},
     {"--- /etc/samba/smb.conf\n+++ /etc/samba/smb.conf\n", "\n-   max protocol = SMB3\n",
      "\n+   max protocol = SMB2_10\n"},
     {"0x11800508"}},
    {"advanced option that reloads", 3, "set", R"({"enable_samba":true,"enable_msdfs":true})", 0,
     {"reload samba", "reload winbindd"}, "kept", {"/etc/samba/smbinfo.conf"},
     {"\n+    msdfs root=yes\n"}, {}},
    {"advanced option that restarts", 3, "set",
     R"({"enable_samba":true,"enable_smb2_leases":false})", 0, {"restart samba"}, "disconnected",
     {"/etc/samba/smbinfo.conf"}, {"\n+    smb2 leases=no\n"}, {}},
    {"change already in place", 3, "set", R"({"enable_samba":true,"workgroup":"WORKGROUP"})", 0,
     {}, "kept", {}, {}, {}},
    {"refused value", 3, "set", "{\"enable_samba\":true,\"workgroup\":\"A\\nB\"}", 2001, {},
     "kept", {}, {}, {}},
    {"service switched off", 3, "set", R"({"enable_samba":false})", 0, {"stop samba"},
     "disconnected", {}, {}, {}},
    {"guest account opened", 3, "set",
     R"({"enable_samba":true,"enable_local_master_browser":true})", 0, {"restart nmbd"}, "kept",
     {"/etc/samba/smb.conf", "/etc/shadow"}, {"\n+   local master = yes\n"},
     {"0x11800508", "0x11800E0A", "0x11800E03"}},
    {"clean_cache", 3, "clean_cache", nullptr, 0,
     {"pause samba", "pause nmbd", "pause winbindd", "resume samba", "resume nmbd",
      "resume winbindd"},
     "kept", {"/var/cache/samba/winbindd_cache.tdb", "/var/lib/samba/registry.tdb"},
     {"--- /var/lib/samba/registry.tdb\n+++ /dev/null\n", "\n-registry\n", "\n-winbindd cache\n"},
     {}},
};

// All cases share one tree with no reset in between, so each one relies on the previous preview
// having changed nothing.
TEST_F(PreviewTest, EachKindOfCallShowsItsChangesAndLeavesTheTreeAsItWas) {
  for (const PreviewCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = Preview(c.version, c.method, c.params);
    const Json::Value data = PreviewData(result);
    ASSERT_TRUE(data.isObject()) << Describe(result);

    EXPECT_EQ(data["reply"]["success"].asBool(), c.replyError == 0) << result.out;
    if (c.replyError != 0) {
      EXPECT_EQ(data["reply"]["error"]["code"].asInt(), c.replyError);
    }
    EXPECT_EQ(ServicesOf(data), c.services) << result.out;
    EXPECT_EQ(data["clients"].asString(), c.clients);
    EXPECT_EQ(PathsOf(data), c.files) << result.out;
    const std::string diffs = DiffsOf(data);
    // Only the presence of these lines is checked; further diff lines do not fail the case.
    for (const char* line : c.diffLines) EXPECT_NE(diffs.find(line), std::string::npos) << line;
    EXPECT_EQ(EventCodesOf(data), c.eventCodes) << result.out;

    // Compared after every case rather than once at the end, so a leftover change is reported
    // under the name of the case that made it.
    EXPECT_EQ(DescribeDifferences(before_, ReadTreeState(tree_)), "");
  }
}

// "reply" comes first and holds the line `zevo-api call` prints, byte for byte.
TEST_F(PreviewTest, TheReplyIsTheLineOfCall) {
  // The call runs for real on the same tree before its preview, so only calls that leave the
  // preview's reply unchanged fit here: a read, and a set that is refused.
  const struct {
    const char* method;
    const char* params;
  } calls[] = {{"get", nullptr}, {"set", "{\"enable_samba\":true,\"workgroup\":\"A\\nB\"}"}};
  for (const auto& c : calls) {
    std::vector<std::string> args{"--root", tree_, "call", kApi, "3", c.method};
    if (c.params != nullptr) args.emplace_back(c.params);
    const ProcessResult call = Host(args);
    // Also guards the next line, where size() - 1 on an empty output would wrap around.
    ASSERT_FALSE(call.out.empty()) << Describe(call);
    const std::string line = call.out.substr(0, call.out.size() - 1);  // without its "\n"
    const ProcessResult preview = Preview(3, c.method, c.params);
    // rfind with position 0 can match only at the start, so a result of 0 means the output begins
    // with this text. The comma at its end shows that more members follow the reply.
    EXPECT_EQ(preview.out.rfind("{\"success\":true,\"data\":{\"reply\":" + line + ",", 0), 0u)
        << preview.out << "\ncall: " << line;
  }
}

TEST_F(PreviewTest, ShadowIsNamedWithoutItsContents) {
  const ProcessResult result =
      Preview(3, "set", R"({"enable_samba":true,"enable_local_master_browser":true})");
  const Json::Value data = PreviewData(result);
  ASSERT_TRUE(data.isObject()) << Describe(result);
  bool listed = false;
  for (const Json::Value& file : data["files"]) {
    if (file["path"].asString() != "/etc/shadow") continue;
    listed = true;
    // The entry must have "path" as its only member, so a diff or any other added detail fails the
    // test.
    EXPECT_EQ(file.getMemberNames(), std::vector<std::string>{"path"});
  }
  EXPECT_TRUE(listed) << result.out;
  // Not a line of the file, old or new, anywhere in the answer.
  EXPECT_EQ(result.out.find("guest:"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("root:"), std::string::npos) << result.out;
}

TEST_F(PreviewTest, EventsCarryTheirTexts) {
  const ProcessResult result = Preview(3, "set", R"({"enable_samba":true,"workgroup":"NEWGROUP"})");
  const Json::Value data = PreviewData(result);
  ASSERT_TRUE(data.isObject()) << Describe(result);
  // Fatal, because the next line indexes the first event.
  ASSERT_EQ(data["events"].size(), 1u) << result.out;
  EXPECT_EQ(data["events"][0]["texts"][0].asString(), "NEWGROUP");
  // The event log is reported as events, not as a file.
  for (const Json::Value& file : data["files"]) {
    EXPECT_NE(file["path"].asString(), "/var/log/zevo/event.log");
  }
}

// Without --root the preview overlays the files it was started on; run
// inside the tree's sandbox, those are the tree's.
TEST_F(PreviewTest, WithoutRootThePreviewLeavesTheFilesItSeesAsTheyWere) {
  // The outer program only opens the sandbox; the inner one, after "--", is the preview under test
  // and gets no --root.
  const ProcessResult result =
      Host({"--root", tree_, "exec", "--", kHost, "preview", kApi, "3", "set",
            R"({"enable_samba":true,"workgroup":"NEWGROUP"})"});
  const Json::Value data = PreviewData(result);
  ASSERT_TRUE(data.isObject()) << Describe(result);
  EXPECT_EQ(PathsOf(data), std::vector<std::string>{"/etc/samba/smb.conf"});
  EXPECT_EQ(DescribeDifferences(before_, ReadTreeState(tree_)), "");
}

// Daemons started for real keep running untouched while previews restart,
// reload and stop them on paper.
TEST_F(PreviewTest, RunningDaemonsAreNotTouched) {
  // Switching the service off and on first gives a daemon started inside this sandbox. The pid is
  // read before and after four previews: restart, reload, stop and clean_cache. State and journal
  // are read before the final real switch-off, so that stop cannot count against the previews.
  // With set -e a missing pid file ends the script, while a missing journal just reads as empty.
  const std::string script = R"(
set -e
api() { "$HOST" "$@"; }
api call )" + std::string(kApi) +
                             R"( 3 set '{"enable_samba":false}' >/dev/null
api call )" + kApi + R"( 3 set '{"enable_samba":true}' >/dev/null
before=$(cat /run/samba/smbd.pid)
api preview )" + kApi + R"( 3 set '{"enable_samba":true,"workgroup":"NEWGROUP"}' >/dev/null
api preview )" + kApi + R"( 3 set '{"enable_samba":true,"enable_msdfs":true}' >/dev/null
api preview )" + kApi + R"( 3 set '{"enable_samba":false}' >/dev/null
api preview )" + kApi + R"( 3 clean_cache >/dev/null
after=$(cat /run/samba/smbd.pid)
state=$(cut -d' ' -f3 /proc/$before/stat)
journal=$(cat /var/log/zevo/samba.journal 2>/dev/null || true)
api call )" + kApi + R"( 3 set '{"enable_samba":false}' >/dev/null
echo "$before $after $state [$journal]"
)";
  const ProcessResult result =
      RunProcess({kHost, "--root", tree_, "exec", "--", "sh", "-c", script}, {"HOST=" + kHost});
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  // Splits the line at spaces, as in "412 412 S []". A journal with text in it gives a last word
  // other than "[]", even when it contains spaces and is read only in part.
  std::istringstream words(result.out);
  std::string before, after, state, journal;
  words >> before >> after >> state >> journal;
  ASSERT_FALSE(before.empty()) << "no daemon ran: " << result.out;
  EXPECT_EQ(before, after) << result.out;
  // T is the state /proc reports for a stopped process, which a pause without its resume would
  // leave behind.
  EXPECT_NE(state, "T") << "left stopped: " << result.out;
  EXPECT_EQ(journal, "[]") << "signals reached the daemon: " << result.out;
}

TEST_F(PreviewTest, APreviewThatCannotRunExitsTwoWithAMessage) {
  struct BadUse {
    std::vector<std::string> args;
    const char* message;
  };
  // One failure each for the method lookup, the parameters and the tree's path. The message needs
  // to contain only the given fragment.
  const BadUse uses[] = {
      {{"--root", tree_, "preview", kApi, "3", "nosuchmethod"}, "no row"},
      {{"--root", tree_, "preview", kApi, "3", "set", "{not json"}, "not valid JSON"},
      {{"--root", tree_ + "/missing", "preview", kApi, "3", "get"}, "--root"},
  };
  for (const BadUse& use : uses) {
    const ProcessResult result = Host(use.args);
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    // Standard output stays empty on failure, so a reader of the answer line never gets a partial
    // one; the reason goes to standard error.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(use.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(DescribeDifferences(before_, ReadTreeState(tree_)), "");
}

}  // namespace
}  // namespace zevo::test
