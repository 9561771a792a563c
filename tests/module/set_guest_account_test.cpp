// The guest account: opened with an empty, non-expiring password when the
// service and the local master browser are both on after a set and were not
// both on before; its two events; and every handle released whichever
// library call fails (the leak check of the suite proves the releases).
#include <sstream>
#include <string>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

constexpr unsigned kGuestPasswordCleared = 0x11800E0A;
constexpr unsigned kGuestAccountStored = 0x11800E03;

// The fields of the "guest" line of a shadow(5) file; empty when there is none.
std::vector<std::string> GuestShadowFields(const std::string& shadow) {
  std::istringstream lines(shadow);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 6, "guest:") != 0) continue;
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, ':')) fields.push_back(field);
    while (fields.size() < 9) fields.push_back("");  // trailing empty fields
    return fields;
  }
  return {};
}

std::vector<unsigned> GuestEvents(const std::vector<EventEntry>& events) {
  std::vector<unsigned> codes;
  for (const EventEntry& entry : events) {
    if (entry.code != kGuestPasswordCleared && entry.code != kGuestAccountStored) continue;
    EXPECT_EQ(entry.texts[0], "guest");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(entry.texts[i], "");
    codes.push_back(entry.code);
  }
  return codes;
}

class SetGuestAccount : public SetTest {
 protected:
  // Samba's default is a local master; the tests switch it on from off.
  void SetUp() override {
    SetTest::SetUp();
    SetSmbConf("local master", "no");
  }

  const char* kOpenGuest = R"({"enable_samba":true,"enable_local_master_browser":true})";
};

TEST_F(SetGuestAccount, LocalMasterSwitchedOnOpensTheGuestAccount) {
  ServicesOn();
  const std::vector<std::string> before = GuestShadowFields(ReadFile("/etc/shadow"));
  ASSERT_EQ(before.size(), 9u);
  ASSERT_EQ(before[1], "!");
  const Reply reply = CallJson(3, "set", kOpenGuest);
  ASSERT_TRUE(reply.success) << reply;
  EXPECT_TRUE(reply.log.empty()) << reply;
  const std::vector<std::string> after = GuestShadowFields(ReadFile("/etc/shadow"));
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[1], "") << "empty password";
  EXPECT_EQ(after[7], "") << "no expiry date";
  EXPECT_EQ(GuestEvents(Events()),
            (std::vector<unsigned>{kGuestPasswordCleared, kGuestAccountStored}));
  // The local master event comes first, then the account's two.
  ASSERT_EQ(Events().size(), 3u);
  EXPECT_EQ(Events()[0].code, 0x11800508u);
  EXPECT_EQ(ActionNames(ServiceActions()), (std::vector<std::string>{"restart nmbd"}));
  for (const char* release : {"ZEVOUserFree", "VLIBUserShadowFree", "VLIBCMResultFree"}) {
    EXPECT_EQ(CallCount(release), 1) << release;
  }
}

TEST_F(SetGuestAccount, OnlyWhenBothAreOnAfterTheCallAndWereNotBefore) {
  const struct {
    bool serviceOn;
    bool localMasterOn;
    const char* request;
    bool opened;
  } kCases[] = {
      {true, false, R"({"enable_samba":true,"enable_local_master_browser":true})", true},
      {true, true, R"({"enable_samba":true,"enable_local_master_browser":true})", false},
      {true, true, R"({"enable_samba":true})", false},
      // Service switched on while local master is already on.
      {false, true, R"({"enable_samba":true})", true},
      {false, false, R"({"enable_samba":true,"enable_local_master_browser":true})", true},
      {true, false, R"({"enable_samba":false,"enable_local_master_browser":true})", false},
      {false, false, R"({"enable_samba":false,"enable_local_master_browser":true})", false},
      {true, false, R"({"enable_samba":true})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.serviceOn ? "on" : "off") + "/" +
                 (c.localMasterOn ? "on" : "off") + " " + c.request);
    if (c.serviceOn) {
      ServicesOn();
    } else {
      ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false})").success);
    }
    SetSmbConf("local master", c.localMasterOn ? "yes" : "no");
    ClearEventsAndActions();
    const int loads = CallCount("ZEVOUserGet");
    ASSERT_TRUE(CallJson(3, "set", c.request).success);
    EXPECT_EQ(CallCount("ZEVOUserGet") - loads, c.opened ? 1 : 0);
    EXPECT_EQ(GuestEvents(Events()).size(), c.opened ? 2u : 0u);
  }
}

struct GuestFault {
  const char* function;
  int line;
  const char* message;
};

// Every library call of the step, failing in turn: its own line, then the
// caller's, 2002, no event of the account, the shadow file untouched, all
// three handles released, and the service not started.
TEST_F(SetGuestAccount, EveryFailingCallIsLoggedAndReleasesTheHandles) {
  const GuestFault kFaults[] = {
      {"ZEVOUserGet", 1060, "Failed to load user [guest]"},
      {"VLIBCMResultAlloc", 1065, "Failed to allocate mresult"},
      {"VLIBUserShadowAlloc", 1070, "Failed to allocate user shadow"},
      {"VLIBUserShadowExpiryDaySet", 1075, "Failed to set not expired"},
      {"VLIBUserShadowPasswordSet", 1079, "Failed to set empty password"},
      {"ZEVOLocalAccountUserSetOne", 1084, "Failed to set user [guest]"},
  };
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false})").success);
  const std::string shadow = ReadFile("/etc/shadow");
  for (const GuestFault& fault : kFaults) {
    SCOPED_TRACE(fault.function);
    SetSmbConf("local master", "no");
    ClearEventsAndActions();
    int releases[3];
    const char* const kReleases[] = {"ZEVOUserFree", "VLIBUserShadowFree", "VLIBCMResultFree"};
    for (int i = 0; i < 3; ++i) releases[i] = CallCount(kReleases[i]);
    FailCall(fault.function, "", 1);
    const Reply reply = CallJson(3, "set", kOpenGuest);
    EXPECT_EQ(reply.code, 2002);
    EXPECT_EQ(LinesBeforeRequest(reply),
              (std::vector<std::string>{ModuleLine(fault.line, fault.message),
                                        ModuleLine(678, "Failed to enable guest with no passwd.")}));
    EXPECT_TRUE(GuestEvents(Events()).empty());
    EXPECT_EQ(ReadFile("/etc/shadow"), shadow);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CallCount(kReleases[i]) - releases[i], 1) << kReleases[i];
    // Local master, written before, stays written; the service is not started.
    EXPECT_EQ(SmbConfValue("local master"), "yes");
    EXPECT_TRUE(ServiceActions().empty()) << Describe(ServiceActions());
    EXPECT_FALSE(ServiceEnabled("samba"));
  }
}

// Samba's default local master (no entry, as in Debian's smb.conf) opens no
// account: switching the service on leaves the guest's password as it was.
TEST_F(SetGuestAccount, SambasDefaultLocalMasterOpensNoAccount) {
  SetSmbConf("local master", nullptr);
  SambaOff();
  const std::string shadow = ReadFile("/etc/shadow");
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":false})").success);
  ASSERT_EQ(Call(3, "get").data["enable_local_master_browser"], true);
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true})");
  ASSERT_TRUE(reply.success) << reply;
  EXPECT_EQ(ReadFile("/etc/shadow"), shadow);
  EXPECT_EQ(CallCount("ZEVOUserGet"), 0);
}

TEST_F(SetGuestAccount, UnwritableEventLogDoesNotFailTheAccount) {
  ServicesOn();
  FailCall("ZEVOLogSet1", "guest");
  const Reply reply = CallJson(3, "set", kOpenGuest);
  ASSERT_TRUE(reply.success) << reply;
  EXPECT_EQ(GuestShadowFields(ReadFile("/etc/shadow"))[1], "");
}

}  // namespace
}  // namespace zevo::test
