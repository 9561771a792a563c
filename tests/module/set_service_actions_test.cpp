// The last step of set: the service is started or stopped when enable_samba
// changes, and otherwise, while it stays on, the daemons that the changes
// need are restarted or reloaded. Each case runs on a fresh tree.
#include <string>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

// One row drives the whole test: `request` is sent to set, then parsed again as the list of values
// that get must report.
struct ActionCase {
  const char* name;
  bool serviceOn;        // before the call
  int version;
  const char* request;   // JSON text
  // Compared as a whole and in order, so an extra action or a different order fails as well. An
  // empty list means that no daemon may be touched.
  std::vector<std::string> actions;
};

// Lets a failing parameterized test print the row's name; without it GoogleTest would print the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }

// On the sample tree: workgroup "WORKGROUP", no WINS server, op locks on,
// local master on (Samba's default), dirsort on, msdfs off, no encryption.
const ActionCase kActionCases[] = {
    {"WorkgroupChanged", true, 3, R"({"enable_samba":true,"workgroup":"NEWGROUP"})",
     {"restart nmbd", "restart winbindd", "restart samba"}},
    {"WorkgroupOutranksEverything", true, 3,
     R"({"enable_samba":true,"workgroup":"NEWGROUP","wins":"10.0.0.9","enable_op_lock":false,"enable_msdfs":true})",
     {"restart nmbd", "restart winbindd", "restart samba"}},
    {"NameServiceAndRestart", true, 3,
     R"({"enable_samba":true,"wins":"10.0.0.9","enable_op_lock":false})",
     {"restart nmbd", "restart samba"}},
    {"NameServiceAndReload", true, 3,
     R"({"enable_samba":true,"wins":"10.0.0.9","enable_dirsort":false})",
     {"restart nmbd", "reload samba", "reload winbindd"}},
    {"NameServiceAlone", true, 3, R"({"enable_samba":true,"wins":"10.0.0.9"})", {"restart nmbd"}},
    {"LocalMasterIsNameService", true, 3,
     R"({"enable_samba":true,"enable_local_master_browser":false})", {"restart nmbd"}},
    {"RestartAlone", true, 3, R"({"enable_samba":true,"enable_op_lock":false})",
     {"restart samba"}},
    {"RestartOutranksReload", true, 3,
     R"({"enable_samba":true,"enable_msdfs":true,"enable_reset_on_zero_vc":true})",
     {"restart samba"}},
    {"ReloadAlone", true, 3, R"({"enable_samba":true,"enable_msdfs":true})",
     {"reload samba", "reload winbindd"}},
    {"NothingChanged", true, 3,
     R"({"enable_samba":true,"workgroup":"WORKGROUP","enable_op_lock":true,"enable_msdfs":false})",
     {}},
    // Versions 1 and 2 drop encryption; with none stored that changes
    // nothing and asks for nothing.
    {"Version1WithoutEncryptionChangesNothing", true, 1, R"({"enable_samba":true})", {}},
    {"Version2NameServiceAlone", true, 2, R"({"enable_samba":true,"wins":"10.0.0.9"})",
     {"restart nmbd"}},
    {"SwitchedOnIsOnlyStarted", false, 3,
     R"({"enable_samba":true,"workgroup":"NEWGROUP","enable_op_lock":false})", {"start samba"}},
    {"SwitchedOffIsOnlyStopped", true, 3, R"({"enable_samba":false,"wins":"10.0.0.9"})",
     {"stop samba"}},
    {"BothOffDoNothing", false, 1,
     R"({"enable_samba":false,"workgroup":"NEWGROUP","wins":"10.0.0.9","enable_msdfs":true})", {}},
};

class SetServiceActions : public SetTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(SetServiceActions, RunsTheDaemonActionsTheChangesNeed) {
  const ActionCase& c = GetParam();
  // ServicesOn clears the recorded events and actions itself after starting the daemons. SambaOff
  // only writes the state file, so that branch clears them explicitly. Either way the list read
  // below holds only what this set call raised.
  if (c.serviceOn) {
    ServicesOn();
  } else {
    SambaOff();
    ClearEventsAndActions();
  }
  const Reply reply = CallJson(c.version, "set", c.request);
  ASSERT_TRUE(reply.success) << reply;
  // A successful set must also be silent: a step that logs a line but lets the call go on fails
  // here.
  EXPECT_TRUE(reply.log.empty()) << reply;
  const std::vector<ServiceAction> actions = ServiceActions();
  EXPECT_EQ(ActionNames(actions), c.actions) << Describe(actions);
  // ActionNames drops the outcome, so the comparison above would also accept an action recorded as
  // failed; this loop closes that gap.
  for (const ServiceAction& action : actions) EXPECT_EQ(action.outcome, "ok") << Describe(actions);
  // The settings were written whatever the service does.
  const Json::Value request = ParseJson(c.request);
  const Reply got = Call(c.version, "get");
  for (const char* key : {"workgroup", "wins", "enable_op_lock", "enable_msdfs"}) {
    // A key the request leaves out has no expected value here; indexing the constant request with
    // it would give null and fail the comparison.
    if (request.isMember(key)) {
      EXPECT_EQ(got.data[key], request[key]) << key;
    }
  }
  EXPECT_EQ(got.data["enable_samba"], request["enable_samba"]);
}

// The row's name becomes the end of the test name, so it must be unique in the table and hold only
// characters GoogleTest accepts there; hence names in one word.
INSTANTIATE_TEST_SUITE_P(Flags, SetServiceActions, ::testing::ValuesIn(kActionCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct ActionFailure {
  const char* name;
  bool serviceOn;
  const char* request;
  const char* function;  // the failing call and its service
  const char* service;
  // The module's own line number as it appears in the log. It tells apart failures that share a
  // text: 729 (restart) and 736 (reload) both read "Failed to restart win."
  int line;
  const char* message;  // before the last-error fields
  std::vector<std::string> actionsBefore;  // done before the failing one
};

std::ostream& operator<<(std::ostream& out, const ActionFailure& c) { return out << c.name; }

const ActionFailure kActionFailures[] = {
    {"RestartNmbd", true, R"({"enable_samba":true,"wins":"10.0.0.9"})", "VLIBServiceRestart",
     "nmbd", 711, "Failed to restart nmbd.", {}},
    {"RestartWinbindd", true, R"({"enable_samba":true,"workgroup":"NEWGROUP"})",
     "VLIBServiceRestart", "winbindd", 720, "Failed to restart winbindd.", {"restart nmbd"}},
    {"RestartSambaAfterWorkgroup", true, R"({"enable_samba":true,"workgroup":"NEWGROUP"})",
     "VLIBServiceRestart", "samba", 729, "Failed to restart win.",
     {"restart nmbd", "restart winbindd"}},
    {"RestartSamba", true, R"({"enable_samba":true,"enable_op_lock":false})",
     "VLIBServiceRestart", "samba", 729, "Failed to restart win.", {}},
    {"ReloadSamba", true, R"({"enable_samba":true,"enable_msdfs":true})", "VLIBServiceReload",
     "samba", 736, "Failed to restart win.", {}},
    {"ReloadWinbindd", true, R"({"enable_samba":true,"enable_msdfs":true})", "VLIBServiceReload",
     "winbindd", 742, "Failed to restart winbindd.", {"reload samba"}},
};

// "[CODE FILE:LINE]", FILE a bare name and LINE a number.
bool IsLastErrorField(const std::string& text, const std::string& code) {
  // For code "0x0ABC" this is "[0x0ABC ", eight characters, so "[0x0ABC a.c:12]" leaves "a.c:12"
  // as the place.
  const std::string open = "[" + code + " ";
  // The order matters: an empty text already fails the prefix test, so back() is not called on it.
  // A text that is just the prefix ends in a blank and is refused too, which keeps the length
  // computed below from wrapping.
  if (text.compare(0, open.size(), open) != 0 || text.back() != ']') return false;
  const std::string place = text.substr(open.size(), text.size() - open.size() - 1);
  const auto colon = place.rfind(':');
  // Refuses a place without a colon, with no file name (":12") or with no line number ("a.c:").
  if (colon == std::string::npos || colon == 0 || colon + 1 == place.size()) return false;
  return place.find_first_of(" /") == std::string::npos &&
         place.find_first_not_of("0123456789", colon + 1) == std::string::npos;
}

class SetServiceActionFailures : public SetTest,
                                 public ::testing::WithParamInterface<ActionFailure> {};

// A failed action ends the call with 2002 and a line that ends with the
// system library's last error: code, file and line.
TEST_P(SetServiceActionFailures, EndTheCallWith2002AndTheLastError) {
  const ActionFailure& c = GetParam();
  ServicesOn();
  // Set up after the services are running, so that starting them is not affected. The code given
  // here is the one expected back in the log line.
  FailCall(c.function, c.service, 1, 0x0ABC);
  const Reply reply = CallJson(3, "set", c.request);
  EXPECT_EQ(reply.code, 2002);
  const std::vector<std::string> lines = LinesBeforeRequest(reply);
  ASSERT_EQ(lines.size(), 1u) << reply;
  const std::string prefix = ModuleLine(c.line, c.message);
  // Must stop the test on a mismatch: on a line shorter than the prefix, the substr below would
  // throw.
  ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
  EXPECT_TRUE(IsLastErrorField(lines[0].substr(prefix.size()), "0x0ABC")) << lines[0];
  // Neither the failing action nor a later one may appear. With winbindd failing after a workgroup
  // change, only "restart nmbd" is left and samba is not restarted.
  EXPECT_EQ(ActionNames(ServiceActions()), c.actionsBefore) << Describe(ServiceActions());
}

INSTANTIATE_TEST_SUITE_P(Daemons, SetServiceActionFailures, ::testing::ValuesIn(kActionFailures),
                         [](const auto& tested) { return std::string(tested.param.name); });

class SetService : public SetTest {};

// Both lines are compared whole, so unlike the restart and reload failures they must end without a
// last-error field.
TEST_F(SetService, StartAndStopFailuresRecord2002) {
  SambaOff();
  ClearEventsAndActions();
  FailCall("VLIBServiceStart", "samba", 1);
  Reply reply = CallJson(3, "set", R"({"enable_samba":true})");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{ModuleLine(696, "Failed to start service.")}));

  // Brings the service up again after the failed start, since the stop step is reached only when
  // enable_samba goes from on to off.
  ServicesOn();
  FailCall("VLIBServiceStop", "samba", 1);
  reply = CallJson(3, "set", R"({"enable_samba":false})");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{ModuleLine(702, "Failed to stop service.")}));
  // The failed stop must leave the daemon running, not merely be reported.
  EXPECT_NE(ServicePid("samba"), 0);
}

// The service really follows enable_samba, and get reports it.
TEST_F(SetService, StartedAndStoppedServiceIsReportedByGet) {
  SambaOff();
  ASSERT_TRUE(CallJson(2, "set", R"({"enable_samba":true})").success);
  // The enabled state and the process are checked separately, as one could change without the
  // other.
  EXPECT_TRUE(ServiceEnabled("samba"));
  EXPECT_NE(ServicePid("samba"), 0);
  EXPECT_EQ(Call(2, "get").data["enable_samba"], true);
  ASSERT_TRUE(CallJson(2, "set", R"({"enable_samba":false})").success);
  EXPECT_FALSE(ServiceEnabled("samba"));
  EXPECT_EQ(ServicePid("samba"), 0);
  EXPECT_EQ(Call(2, "get").data["enable_samba"], false);
}

}  // namespace
}  // namespace zevo::test
