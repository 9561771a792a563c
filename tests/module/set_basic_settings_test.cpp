// The basic settings of a set call: what each step writes, its event-log
// entry, and how a failing step ends the call without undoing the earlier
// ones.
#include <string>
#include <vector>

#include "tests/module/later_call_fault.h"
#include "tests/module/set_support.h"
#include "platform/string_bundle.h"

namespace zevo::test {
namespace {

// Runs the module's set call against a sample appliance tree, mostly with the service off, and
// compares the reply, the recorded events and the files left behind. Set() builds the request,
// Events() returns what the call logged, and Simple() cuts each entry down to a code and a text
// for comparison. Several tests read the result back through get or the configuration files.
// Tables of cases share one tree, so each case starts from what the one before it left.
constexpr unsigned kWorkgroup = 0x11800506;
constexpr unsigned kWinsCleared = 0x11800501;
constexpr unsigned kWinsDhcp = 0x11800502;
constexpr unsigned kWins = 0x11800503;
// Shared by several settings, so only the text of an event tells which one was switched.
constexpr unsigned kOn = 0x11800508;
constexpr unsigned kOff = 0x11800509;

struct Event {
  unsigned code;
  std::string text;
};

// Checks the parts that are the same in each entry (selectors 2 and 1, last three texts empty) and
// returns the rest. A mismatch is recorded as a test failure, but the list is still returned in
// full.
std::vector<Event> Simple(const std::vector<EventEntry>& entries) {
  std::vector<Event> events;
  for (const EventEntry& entry : entries) {
    EXPECT_EQ(entry.selector1, 2);
    EXPECT_EQ(entry.selector2, 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(entry.texts[i], "") << std::hex << entry.code;
    events.push_back({entry.code, entry.texts[0]});
  }
  return events;
}

// Lets EXPECT_EQ compare whole vectors of events. This and the printer below must stay in Event's
// namespace, where argument-dependent lookup finds them.
bool operator==(const Event& a, const Event& b) { return a.code == b.code && a.text == b.text; }
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << std::hex << "0x" << e.code << std::dec << " \"" << e.text << "\"";
}

// The expected op-lock text is looked up in the string bundle, not spelled out here.
std::string OpLockText() {
  StringBundle strings("network", nullptr, nullptr, nullptr, nullptr, nullptr);
  return strings.Text("cifs_oplock", "");
}

class SetBasicSettings : public SetTest {
 protected:
  void SetUp() override {
    SetTest::SetUp();
    SambaOff();  // the service stays off: no daemon actions in these tests
    // Comes after SambaOff(), so nothing recorded while switching off counts towards a test.
    ClearEventsAndActions();
  }
  void TearDown() override {
    ClearLaterCallFaults();
    SetTest::TearDown();
  }
  // The members are pasted behind the first one, so they must start with a comma: ,"wins":""
  // becomes {"enable_samba":false,"wins":""}.
  Reply Set(const std::string& members) {
    return CallJson(3, "set", R"({"enable_samba":false)" + members + "}");
  }
  // Rewrites an existing key="..." line up to its end. A missing key fails the test but returns
  // only from this helper, and the file is then left alone.
  void SetZevoInfo(const std::string& key, const std::string& value) {
    std::string info = ReadFile("/etc/zevoinfo.conf");
    const std::string line = key + "=\"";
    const auto at = info.find(line);
    ASSERT_NE(at, std::string::npos) << key;
    // On a last line without a newline, find gives npos and the oversized length is cut at the end
    // of the string.
    info.replace(at, info.find('\n', at) - at, line + value + "\"");
    WriteFile("/etc/zevoinfo.conf", info);
  }
};

TEST_F(SetBasicSettings, EachStepWritesItsSettingAndItsEvent) {
  const std::string opLock = OpLockText();
  ASSERT_FALSE(opLock.empty());
  const struct {
    const char* members;
    std::vector<Event> events;
  } kCases[] = {
      // Values equal to the sample tree's write nothing (local master is
      // Samba's default, on).
      {R"(,"enable_local_master_browser":true,"enable_op_lock":true,"workgroup":"WORKGROUP","wins":"")", {}},
      {R"(,"workgroup":"SALES")", {{kWorkgroup, "SALES"}}},
      {R"(,"wins":"10.0.0.9")", {{kWins, "10.0.0.9"}}},
      {R"(,"wins":"")", {{kWinsCleared, ""}}},
      // Op locks pair their codes the other way round.
      {R"(,"enable_op_lock":false)", {{kOn, opLock}}},
      {R"(,"enable_op_lock":true)", {{kOff, opLock}}},
      {R"(,"enable_local_master_browser":false)", {{kOff, "Local Master Browser"}}},
      {R"(,"enable_local_master_browser":true)", {{kOn, "Local Master Browser"}}},
      // In order: workgroup, WINS, protocol, op locks, local master.
      {R"(,"enable_local_master_browser":false,"enable_op_lock":false,"smb_max_protocol":2,"wins":"1.2.3.4","workgroup":"HR")",
       {{kWorkgroup, "HR"},
        {kWins, "1.2.3.4"},
        {kOn, "SMB1,SMB2,SMB2 & Large MTU"},
        {kOn, opLock},
        {kOff, "Local Master Browser"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.members);
    ClearEventsAndActions();
    const Json::Value request = ParseJson(std::string(R"({"enable_samba":false)") + c.members + "}");
    const Reply reply = Set(c.members);
    ASSERT_TRUE(reply.success) << reply;
    EXPECT_EQ(Simple(Events()), c.events);
    const Reply got = Call(3, "get");
    for (const std::string& key : request.getMemberNames()) {
      EXPECT_EQ(got.data[key], request[key]) << key;
    }
  }
}

TEST_F(SetBasicSettings, WinsOverDhcpHasItsOwnEvent) {
  // The stored value picks the code: with "dhcp" in place, a new address logs kWinsDhcp instead of
  // kWins.
  SetZevoInfo("wins", "dhcp");
  ASSERT_TRUE(Set(R"(,"wins":"10.0.0.7")").success);
  EXPECT_EQ(Simple(Events()), (std::vector<Event>{{kWinsDhcp, "10.0.0.7"}}));
}

// The appliance's flag, and Samba's own switch beside it: Samba never reads
// zevoinfo.conf, and its default is on.
TEST_F(SetBasicSettings, OpLocksAreStoredAsDisabledFlag) {
  ASSERT_TRUE(Set(R"(,"enable_op_lock":false)").success);
  EXPECT_NE(ReadFile("/etc/zevoinfo.conf").find("oplock_disabled=\"yes\""), std::string::npos);
  EXPECT_NE(ReadFile("/etc/samba/smbinfo.conf").find("    oplocks=no\n"), std::string::npos);
  ASSERT_TRUE(Set(R"(,"enable_op_lock":true)").success);
  EXPECT_NE(ReadFile("/etc/zevoinfo.conf").find("oplock_disabled=\"no\""), std::string::npos);
  EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf").find("oplocks"), std::string::npos);
  EXPECT_EQ(SmbConfValue("local master"), "(absent)");
  ASSERT_TRUE(Set(R"(,"enable_local_master_browser":false)").success);
  EXPECT_EQ(SmbConfValue("local master"), "no");
  ASSERT_TRUE(Set(R"(,"enable_local_master_browser":true)").success);
  EXPECT_EQ(SmbConfValue("local master"), "yes");
}

TEST_F(SetBasicSettings, JoinedDomainKeepsItsWorkgroup) {
  SetZevoInfo("domain_joined", "yes");
  // Taken after the domain flag is set, so that edit belongs to the baseline for both comparisons.
  const FileSnapshot before = Snapshot();
  // The same workgroup is no change, so it is accepted.
  ASSERT_TRUE(Set(R"(,"workgroup":"WORKGROUP")").success);
  ExpectUnchanged(before);
  // The workgroup step runs first, so its refusal also keeps the valid wins and op-lock changes
  // from being applied.
  const Reply reply = Set(R"(,"workgroup":"OTHER","wins":"10.0.0.9","enable_op_lock":false)");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{
                ModuleLine(470, "Cannot change workgroup after joining domain.")}));
  ExpectUnchanged(before);
}

// The first failing step ends the call; what the steps before it wrote stays.
TEST_F(SetBasicSettings, AFailingStepKeepsWhatEarlierStepsWrote) {
  // Changes one setting per step. Each row below fails one step later than the row above, so its
  // expected events grow by one.
  const char kAll[] =
      R"(,"workgroup":"HR","wins":"1.2.3.4","enable_op_lock":false,"enable_local_master_browser":true,"enable_msdfs":true)";
  const struct {
    const char* function;
    const char* line;
    std::vector<unsigned> events;  // written before the failure
    bool workgroupWritten;
  } kCases[] = {
      {"ZEVOWorkgroupSet", "476 Failed to set workgroup.", {}, false},
      {"ZEVOWinsSet", "487 Failed to set wins server.", {kWorkgroup}, true},
      {"VLIBCINFOSetKeyValue", "650 Failed to set oplock info.", {kWorkgroup, kWins}, true},
      {"ZEVOWinsSetSectionKey", "665 Failed to set local master browser enable",
       {kWorkgroup, kWins, kOn}, true},
      {"VLIBCFileAddSection", "686 Failed to set advanced data.",
       {kWorkgroup, kWins, kOn, kOn}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.function);
    // Undoes what the previous row left behind. A value that is already stored is no change, so
    // its step would write nothing and log no event.
    ASSERT_TRUE(Set(R"(,"workgroup":"WORKGROUP","wins":"","enable_op_lock":true,"enable_local_master_browser":false,"enable_msdfs":false)")
                    .success);
    ClearEventsAndActions();
    // The advanced options come last, so this file must stay the same whichever step fails.
    const std::string smbInfo = ReadFile("/etc/samba/smbinfo.conf");
    FailCall(c.function, "", 1);  // the step's own call is the first of its kind
    const Reply reply = Set(kAll);
    EXPECT_EQ(reply.code, 2002);
    const std::vector<std::string> lines = LinesBeforeRequest(reply);
    // Guards lines.back(), which is undefined on an empty vector.
    ASSERT_FALSE(lines.empty()) << reply;
    // Only the last line is compared, the one logged by the failing step itself; c.line already
    // starts with its number.
    EXPECT_EQ(lines.back(), "ZEVO.Core.FileServ.SMB:" + std::string(c.line));
    std::vector<unsigned> codes;
    for (const EventEntry& entry : Events()) codes.push_back(entry.code);
    EXPECT_EQ(codes, c.events);
    EXPECT_EQ(SmbConfValue("workgroup"), c.workgroupWritten ? "HR" : "WORKGROUP");
    EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf"), smbInfo);
    EXPECT_TRUE(ServiceActions().empty());
  }
}

// The issue's example: an advanced-option failure after a workgroup change,
// with the service on: the workgroup stays changed and no daemon is touched.
TEST_F(SetBasicSettings, AdvancedFailureAfterWorkgroupChangeLeavesTheWorkgroup) {
  ServicesOn();
  FailLaterCall("VLIBCSzHashAlloc", 1);  // the first is the reading of the current settings
  // Calls CallJson directly because Set() would send enable_samba as false.
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true,"workgroup":"HR","enable_msdfs":true})");
  EXPECT_EQ(reply.code, 2002);
  // The inner failure is logged first, then the step that gave up because of it.
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{ModuleLine(768, "Failed to call VLIBCSzHashAlloc()."),
                                      ModuleLine(686, "Failed to set advanced data.")}));
  EXPECT_EQ(SmbConfValue("workgroup"), "HR");
  EXPECT_EQ(Simple(Events()), (std::vector<Event>{{kWorkgroup, "HR"}}));
  EXPECT_TRUE(ServiceActions().empty()) << Describe(ServiceActions());
  EXPECT_EQ(Call(3, "get").data["workgroup"], "HR");
  EXPECT_EQ(Call(3, "get").data["enable_msdfs"], false);
}

TEST_F(SetBasicSettings, ReadingTheCurrentSettingsFailsFirst) {
  // The current settings are read before any step runs, so unlike a failing step this failure
  // leaves no file changed.
  const FileSnapshot before = Snapshot();
  FailCall("ZEVOWorkgroupGet");
  const Reply reply = Set(R"(,"workgroup":"HR")");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{ModuleLine(179, "Failed to get workgroup."),
                                      ModuleLine(462, "Failed to call GetData()")}));
  ExpectUnchanged(before);
}

// An event log that cannot be written fails nothing.
TEST_F(SetBasicSettings, UnwritableEventLogFailsNothing) {
  FailCall("ZEVOLogSet1");
  // Wins comes after the workgroup, so its value below also shows that a lost event does not stop
  // the next step.
  ASSERT_TRUE(Set(R"(,"workgroup":"HR","wins":"1.2.3.4")").success);
  EXPECT_EQ(SmbConfValue("workgroup"), "HR");
  EXPECT_EQ(SmbConfValue("wins server"), "1.2.3.4");
}

}  // namespace
}  // namespace zevo::test
