// The protocol keys of each version become "max protocol" and "min protocol"
// of smb.conf, with one event and a reload (versions 1, 2) or restart
// (version 3) request; the failures of the step, with and without a code.
#include <sstream>
#include <string>
#include <vector>

#include "tests/module/later_call_fault.h"
#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

constexpr unsigned kOn = 0x11800508;
constexpr unsigned kOff = 0x11800509;
constexpr unsigned kNoEvent = 0;

struct ProtocolCase {
  int version;
  const char* maxBefore;  // "max protocol" before the call; null: absent
  const char* minBefore;
  const char* keys;       // the request's protocol keys, as JSON members
  const char* maxAfter;   // "(absent)" when absent
  const char* minAfter;
  unsigned event;         // kNoEvent: none
  const char* eventText;
  int writes;             // calls of VLIBCFileSetSectionValue
};

const ProtocolCase kProtocolCases[] = {
    // Version 1: written whenever carried, also when unchanged.
    {1, "SMB3", "NT1", R"("enable_smb2_and_large_mtu":true)", "SMB2_10", "NT1", kOn, "Support SMB2", 1},
    {1, "NT1", "NT1", R"("enable_smb2_and_large_mtu":false)", "NT1", "NT1", kOff, "Support SMB2", 1},
    {1, "SMB2_10", "NT1", R"("enable_smb2_and_large_mtu":true)", "SMB2_10", "NT1", kOn, "Support SMB2", 1},
    {1, "SMB3", "NT1", R"("enable_smb2_and_large_mtu":null)", "SMB3", "NT1", kNoEvent, "", 0},
    {1, "SMB3", "NT1", R"("enable_smb2":false)", "SMB3", "NT1", kNoEvent, "", 0},
    // Version 2: only a new maximum is written.
    {2, "SMB2", "NT1", R"("enable_smb2":true,"enable_large_mtu":true)", "SMB2_10", "NT1", kOn, "Support SMB2", 1},
    {2, "SMB2_10", "NT1", R"("enable_smb2":false,"enable_large_mtu":false)", "NT1", "NT1", kOff, "Support SMB2", 1},
    {2, "SMB2_10", "NT1", R"("enable_smb2":false)", "NT1", "NT1", kOff, "Support SMB2", 1},
    {2, "NT1", "NT1", R"("enable_smb2":true)", "SMB2", "NT1", kOn, "Support SMB2", 1},
    {2, "SMB2_10", "NT1", R"("enable_smb2":true,"enable_large_mtu":false)", "SMB2", "NT1", kOn, "Support SMB2", 1},
    {2, "SMB2_10", "NT1", R"("enable_large_mtu":false)", "SMB2_10", "NT1", kNoEvent, "", 0},
    {2, "SMB3", "NT1", R"("enable_smb2":true,"enable_large_mtu":true)", "SMB3", "NT1", kNoEvent, "", 0},
    {2, "SMB2", "NT1", R"("enable_smb2":true)", "SMB2", "NT1", kNoEvent, "", 0},
    // Without an entry the maximum is Samba's default, SMB3.
    {2, nullptr, "NT1", R"("enable_smb2":false)", "NT1", "NT1", kOff, "Support SMB2", 1},
    // Version 3: both levels through the table, the range named in the event.
    {3, "SMB2_10", "SMB2", R"("smb_max_protocol":3,"smb_min_protocol":0)", "SMB3", "NT1", kOn,
     "SMB1,SMB2,SMB2 & Large MTU,SMB3", 2},
    {3, "SMB3", "NT1", R"("smb_max_protocol":2,"smb_min_protocol":1)", "SMB2_10", "SMB2", kOn,
     "SMB2,SMB2 & Large MTU", 2},
    // Only the maximum: the stored minimum is left as it stands, also when
    // the file has none (Samba's default, SMB2_02, stays in force).
    {3, "SMB3", "SMB2", R"("smb_max_protocol":2)", "SMB2_10", "SMB2", kOn, "SMB2,SMB2 & Large MTU", 1},
    {3, "SMB3", nullptr, R"("smb_max_protocol":2)", "SMB2_10", "(absent)", kOn,
     "SMB2,SMB2 & Large MTU", 1},
    // A range of one level is no empty range; nor is the repair of an
    // empty stored range, and a call that moves no level leaves it be.
    {3, "SMB3", "NT1", R"("smb_max_protocol":2,"smb_min_protocol":2)", "SMB2_10", "SMB2_10", kOn,
     "SMB2 & Large MTU", 2},
    {3, "NT1", "SMB3", R"("smb_max_protocol":3,"smb_min_protocol":0)", "SMB3", "NT1", kOn,
     "SMB1,SMB2,SMB2 & Large MTU,SMB3", 2},
    {1, "SMB3", "SMB2_10", R"("enable_smb2_and_large_mtu":true)", "SMB2_10", "SMB2_10", kOn, "Support SMB2", 1},
    {2, "NT1", "SMB3", R"("enable_large_mtu":false)", "NT1", "SMB3", kNoEvent, "", 0},
    // An integral double is an integer, for either level.
    {3, "SMB3", "NT1", R"("smb_max_protocol":2.0)", "SMB2_10", "NT1", kOn, "SMB1,SMB2,SMB2 & Large MTU", 1},
    {3, "SMB3", "NT1", R"("smb_max_protocol":3,"smb_min_protocol":1.0)", "SMB3", "SMB2", kOn,
     "SMB2,SMB2 & Large MTU,SMB3", 1},
    // Unset keys read as Samba's defaults, levels 3 and 1: only the minimum moves.
    {3, nullptr, nullptr, R"("smb_max_protocol":3,"smb_min_protocol":0)", "(absent)", "NT1",
     kOn, "SMB1,SMB2,SMB2 & Large MTU,SMB3", 1},
    {3, nullptr, nullptr, R"("smb_max_protocol":3,"smb_min_protocol":1)", "(absent)", "(absent)",
     kNoEvent, "", 0},
    // A null minimum is no minimum.
    {3, "SMB3", "NT1", R"("smb_max_protocol":2,"smb_min_protocol":null)", "SMB2_10", "NT1", kOn,
     "SMB1,SMB2,SMB2 & Large MTU", 1},
    {3, "SMB3", "NT1", R"("smb_max_protocol":3,"smb_min_protocol":0)", "SMB3", "NT1", kNoEvent, "", 0},
    {3, "SMB3", "NT1", R"("enable_smb2_and_large_mtu":false)", "SMB3", "NT1", kNoEvent, "", 0},
};

class SetProtocol : public SetTest {
 protected:
  void TearDown() override {
    ClearLaterCallFaults();
    SetTest::TearDown();
  }
};

// The service is off and stays off, so only the daemon-free part shows;
// the requests raised are seen in the next test, with the service on.
TEST_F(SetProtocol, WritesTheLevelsOfEachVersion) {
  for (const ProtocolCase& c : kProtocolCases) {
    SCOPED_TRACE("set " + std::to_string(c.version) + " " + c.keys + " over " +
                 (c.maxBefore ? c.maxBefore : "-") + "/" + (c.minBefore ? c.minBefore : "-"));
    SambaOff();
    SetSmbConf("max protocol", c.maxBefore);
    SetSmbConf("min protocol", c.minBefore);
    ClearEventsAndActions();
    const int writesBefore = CallCount("VLIBCFileSetSectionValue");
    const Reply reply =
        CallJson(c.version, "set", std::string(R"({"enable_samba":false,)") + c.keys + "}");
    ASSERT_TRUE(reply.success) << reply;
    EXPECT_EQ(SmbConfValue("max protocol"), c.maxAfter);
    EXPECT_EQ(SmbConfValue("min protocol"), c.minAfter);
    EXPECT_EQ(CallCount("VLIBCFileSetSectionValue") - writesBefore, c.writes);
    const std::vector<EventEntry> events = Events();
    if (c.event == kNoEvent) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].selector1, 2);
      EXPECT_EQ(events[0].selector2, 1);
      EXPECT_EQ(events[0].code, c.event);
      EXPECT_EQ(events[0].texts[0], c.eventText);
      for (int i = 1; i < 4; ++i) EXPECT_EQ(events[0].texts[i], "");
    }
  }
}

// With the service on and staying on: version 3 raises a restart only when
// it writes; versions 1 and 2 reload (which the advanced step raises in
// those versions on every call as well).
TEST_F(SetProtocol, RaisesARestartInVersion3AndAReloadInVersions1And2) {
  const struct {
    int version;
    const char* keys;
    std::vector<std::string> actions;
  } kCases[] = {
      {3, R"("smb_max_protocol":2)", {"restart samba"}},
      {3, R"("smb_max_protocol":3,"smb_min_protocol":0)", {}},
      {1, R"("enable_smb2_and_large_mtu":true)", {"reload samba", "reload winbindd"}},
      {2, R"("enable_smb2":false)", {"reload samba", "reload winbindd"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("set " + std::to_string(c.version) + " " + c.keys);
    SetSmbConf("max protocol", "SMB3");
    SetSmbConf("min protocol", "NT1");
    ServicesOn();
    const Reply reply =
        CallJson(c.version, "set", std::string(R"({"enable_samba":true,)") + c.keys + "}");
    ASSERT_TRUE(reply.success) << reply;
    EXPECT_EQ(ActionNames(ServiceActions()), c.actions) << Describe(ServiceActions());
  }
}

// Failures that end the call before anything of the step is written; the
// level failures record no code, so the answer falls back to 2002.
TEST_F(SetProtocol, RefusedLevelsWriteNothingAndFallBackTo2002) {
  const struct {
    const char* keys;
    const char* line;
  } kCases[] = {
      {R"("smb_min_protocol":1)", "570 Failed to get smb_max_protocol : not Integer"},
      {R"("smb_max_protocol":"3")", "570 Failed to get smb_max_protocol : not Integer"},
      {R"("smb_max_protocol":null,"smb_min_protocol":1)",
       "570 Failed to get smb_max_protocol : not Integer"},
      {R"("smb_max_protocol":2.5)", "570 Failed to get smb_max_protocol : not Integer"},
      {R"("smb_max_protocol":4294967296)", "570 Failed to get smb_max_protocol : not Integer"},
      {R"("smb_max_protocol":2,"smb_min_protocol":"1")",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":2,"smb_min_protocol":[1])",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":2,"smb_min_protocol":{})",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":2,"smb_min_protocol":1e300)",
       "570 Failed to get smb_min_protocol : not Integer"},
      // A level is an integer: no boolean, fraction or null converted to one.
      {R"("smb_max_protocol":2,"smb_min_protocol":true)",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":3,"smb_min_protocol":1.5)",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":3,"smb_min_protocol":2.9)",
       "570 Failed to get smb_min_protocol : not Integer"},
      {R"("smb_max_protocol":4)", "613 Max Protocol is not support 4"},
      {R"("smb_max_protocol":-1,"smb_min_protocol":0)", "613 Max Protocol is not support -1"},
      {R"("smb_max_protocol":9,"smb_min_protocol":9)", "613 Max Protocol is not support 9"},
      {R"("smb_max_protocol":2,"smb_min_protocol":-1)", "617 Min Protocol is not support -1"},
      {R"("smb_max_protocol":3,"smb_min_protocol":7)", "617 Min Protocol is not support 7"},
  };
  SambaOff();
  const FileSnapshot before = Snapshot();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    const std::string request = std::string(R"({"enable_samba":true,)") + c.keys + "}";
    const Reply reply = CallJson(3, "set", request);
    EXPECT_EQ(reply.code, 2002);
    EXPECT_EQ(LinesBeforeRequest(reply),
              (std::vector<std::string>{"ZEVO.Core.FileServ.SMB:" + std::string(c.line),
                                        ModuleLine(1119, "There is no error setup")}));
    ExpectRequestLine(reply, ParseJson(request));
  }
  ExpectUnchanged(before);
  EXPECT_EQ(CallCount("VLIBCFileSetSectionValue"), 0);
}

// A range whose minimum would be above its maximum makes smbd refuse every
// client: refused with 2001 before anything of the call is written, each
// side being the request's level if it carries one, else the current one.
// By the levels, also SMB2_10..SMB2, which Samba serves as one level.
TEST_F(SetProtocol, EmptyRangesAreRefusedBeforeAnythingIsWritten) {
  const struct {
    int version;
    const char* maxBefore;
    const char* minBefore;
    const char* keys;
    const char* line;
  } kCases[] = {
      {3, "SMB3", "NT1", R"("smb_max_protocol":0,"smb_min_protocol":3)",
       "min protocol SMB3 is above max protocol NT1"},
      {3, "SMB3", "NT1", R"("smb_max_protocol":1,"smb_min_protocol":2)",
       "min protocol SMB2_10 is above max protocol SMB2"},
      {3, "SMB3", "SMB2_10", R"("smb_max_protocol":1)", "min protocol SMB2_10 is above max protocol SMB2"},
      {3, "NT1", "NT1", R"("smb_max_protocol":null,"smb_min_protocol":1)",
       "min protocol SMB2 is above max protocol NT1"},
      {3, "NT1", "SMB3", R"("smb_max_protocol":0,"smb_min_protocol":3)",
       "min protocol SMB3 is above max protocol NT1"},
      {1, "SMB3", "SMB2", R"("enable_smb2_and_large_mtu":false)",
       "min protocol SMB2 is above max protocol NT1"},
      {1, "SMB3", "SMB3", R"("enable_smb2_and_large_mtu":true)",
       "min protocol SMB3 is above max protocol SMB2_10"},
      {2, "SMB3", "SMB2_10", R"("enable_smb2":false)", "min protocol SMB2_10 is above max protocol NT1"},
      {2, "SMB2_10", "SMB2_10", R"("enable_smb2":true,"enable_large_mtu":false)",
       "min protocol SMB2_10 is above max protocol SMB2"},
      // Without an entry, the minimum Samba runs: SMB2_02.
      {2, "SMB3", nullptr, R"("enable_smb2":false)", "min protocol SMB2 is above max protocol NT1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("set " + std::to_string(c.version) + " " + c.keys + " over " + c.maxBefore + "/" +
                 (c.minBefore ? c.minBefore : "-"));
    SetSmbConf("max protocol", c.maxBefore);
    SetSmbConf("min protocol", c.minBefore);
    ServicesOn();
    const FileSnapshot before = Snapshot();
    const int writesBefore = CallCount("VLIBCFileSetSectionValue");
    // The workgroup and the option come first and last in a set: neither is
    // written.
    const std::string request = std::string(R"({"enable_samba":true,"workgroup":"NEWGROUP",)") +
                                R"("enable_msdfs":true,)" + c.keys + "}";
    const Reply reply = CallJson(c.version, "set", request);
    EXPECT_EQ(reply.code, 2001);
    EXPECT_EQ(LinesBeforeRequest(reply),
              (std::vector<std::string>{ModuleLine(1013, std::string("Protocol range is empty: ") + c.line)}));
    ExpectRequestLine(reply, ParseJson(request));
    ExpectUnchanged(before);
    EXPECT_EQ(CallCount("VLIBCFileSetSectionValue"), writesBefore);
    EXPECT_EQ(CallCount("ZEVOWorkgroupSet"), 0);
    EXPECT_TRUE(ServiceActions().empty()) << Describe(ServiceActions());
  }
}

// A protocol pair that cannot be applied is found before the workgroup and
// the WINS server are written: every file stays as it was, no event is
// written, and the answer is still 2002. A null minimum is no minimum.
TEST_F(SetProtocol, RefusedLevelsAreFoundBeforeAnythingIsWritten) {
  const char* const kRefused[] = {
      R"("smb_max_protocol":3,"smb_min_protocol":"1")",
      R"("smb_max_protocol":3,"smb_min_protocol":true)",
      R"("smb_max_protocol":"3")",
      R"("smb_max_protocol":3,"smb_min_protocol":7)",
      R"("smb_max_protocol":4)",
      nullptr,
  };
  SambaOff();
  const FileSnapshot before = Snapshot();
  for (const char* const* keys = kRefused; *keys != nullptr; ++keys) {
    SCOPED_TRACE(*keys);
    ClearEventsAndActions();
    const Reply reply = CallJson(
        3, "set",
        std::string(R"({"enable_samba":false,"workgroup":"PARTIAL","wins":"9.9.9.9",)") + *keys +
            "}");
    EXPECT_EQ(reply.code, 2002);
    EXPECT_TRUE(Events().empty());
    ExpectUnchanged(before);
  }
  const Reply reply = CallJson(
      3, "set",
      R"({"enable_samba":false,"workgroup":"PARTIAL","wins":"9.9.9.9","smb_max_protocol":3,)"
      R"("smb_min_protocol":null})");
  EXPECT_TRUE(reply.success) << reply;
  EXPECT_EQ(Call(3, "get").data["workgroup"], "PARTIAL");
}

// A write that fails records 2002; in version 3 a maximum already written
// stays written when the minimum fails.
TEST_F(SetProtocol, WriteFailuresRecord2002AndKeepWhatWasWritten) {
  const struct {
    int version;
    const char* keys;
    int passing;  // writes that succeed before the failing one
    const char* line;
    const char* maxAfter;
  } kCases[] = {
      {1, R"("enable_smb2_and_large_mtu":false)", 0, "513 Failed to set max protocol", "SMB3"},
      {2, R"("enable_smb2":false)", 0, "554 Failed to set max protocol", "SMB3"},
      {3, R"("smb_max_protocol":2,"smb_min_protocol":1)", 0, "625 Failed to set max protocol",
       "SMB3"},
      {3, R"("smb_max_protocol":2,"smb_min_protocol":1)", 1, "633 Failed to set min protocol",
       "SMB2_10"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("set " + std::to_string(c.version) + " " + c.keys);
    SambaOff();
    SetSmbConf("max protocol", "SMB3");
    SetSmbConf("min protocol", "NT1");
    ClearEventsAndActions();
    const std::string smbInfo = ReadFile("/etc/samba/smbinfo.conf");
    FailLaterCall("VLIBCFileSetSectionValue", c.passing);
    const Reply reply =
        CallJson(c.version, "set", std::string(R"({"enable_samba":true,)") + c.keys + "}");
    ClearLaterCallFaults();
    EXPECT_EQ(reply.code, 2002);
    EXPECT_EQ(LinesBeforeRequest(reply),
              (std::vector<std::string>{"ZEVO.Core.FileServ.SMB:" + std::string(c.line)}));
    EXPECT_EQ(SmbConfValue("max protocol"), c.maxAfter);
    EXPECT_EQ(SmbConfValue("min protocol"), "NT1");
    EXPECT_TRUE(Events().empty());
    // The call ended here: no advanced option saved, the service not started.
    EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf"), smbInfo);
    EXPECT_TRUE(ServiceActions().empty()) << Describe(ServiceActions());
  }
}

// What set wrote, get reads back.
TEST_F(SetProtocol, GetReportsTheNewRange) {
  SambaOff();
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false,"smb_max_protocol":2,"smb_min_protocol":1})")
                  .success);
  Reply got = Call(3, "get");
  ASSERT_TRUE(got.success);
  EXPECT_EQ(got.data["smb_max_protocol"], 2);
  EXPECT_EQ(got.data["smb_min_protocol"], 1);
  got = Call(2, "get");
  EXPECT_EQ(got.data["enable_smb2"], true);
  EXPECT_EQ(got.data["enable_large_mtu"], true);
  // Down to NT1 once the minimum allows it.
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false,"smb_max_protocol":2,"smb_min_protocol":0})")
                  .success);
  ASSERT_TRUE(CallJson(1, "set", R"({"enable_samba":false,"enable_smb2_and_large_mtu":false})")
                  .success);
  EXPECT_EQ(Call(1, "get").data["enable_smb2_and_large_mtu"], false);
  EXPECT_EQ(Call(3, "get").data["smb_max_protocol"], 0);
}

// The web administration moves the range: no comment of smb.conf may name
// a level, or it would be wrong after the first change (and show in every
// diff of the file).
TEST_F(SetProtocol, NoCommentNamesALevelThatASetMoves) {
  SambaOff();
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false,"smb_max_protocol":2,"smb_min_protocol":1})")
                  .success);
  std::istringstream lines(ReadFile("/etc/samba/smb.conf"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string text = Trim(line);
    if (text.empty() || (text[0] != '#' && text[0] != ';')) continue;
    for (const char* level : {"SMB1", "SMB2", "SMB3", "NT1", "LANMAN"}) {
      EXPECT_EQ(text.find(level), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace zevo::test
