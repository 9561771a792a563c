// A set request is validated before anything is changed: refusals carry
// their message and line, code 2001 and the request line, and leave every
// file as it was. Keys of another version are ignored.
#include <string>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

struct Refusal {
  int version;
  const char* request;  // JSON text
  // The lines before the request line: "<line> <message>" pairs.
  std::vector<std::pair<int, const char*>> lines;
};

const char kMissing[] = "bool variable 'enable_samba' is missing.";
const char kType[] = "Invalid type of input.";
const char kEmpty[] = "Workgroup is empty";
const char kAdvancedType[] = "Invalid type of input of advanced option.";
const char kAdvanced[] = "Invalid input of advanced option.";

std::vector<std::pair<int, const char*>> Missing() { return {{980, kMissing}}; }
std::vector<std::pair<int, const char*>> TypeLine(int version) {
  return {{version == 1 ? 991 : 1002, kType}};
}
constexpr char kWildcardUnavailable[] =
    "zevo_wildcard_search is not available on this Samba: This Samba has no fast wildcard "
    "search.";
constexpr char kShadowCopyUnavailable[] =
    "disable_shadow_copy is not available on this Samba: This Samba has no setting to hide "
    "previous versions, and no snapshot module shows any.";

std::vector<std::pair<int, const char*>> AdvancedLines() {
  return {{1042, kAdvancedType}, {1017, kAdvanced}};
}

std::vector<Refusal> RefusalsOfEveryVersion() {
  std::vector<Refusal> cases;
  for (int v = 1; v <= 3; ++v) {
    const std::vector<Refusal> ofVersion = {
        // enable_samba absent, null or not a JSON boolean.
        {v, R"({})", Missing()},
        {v, R"({"enable_samba":null})", Missing()},
        {v, R"({"enable_samba":"true"})", Missing()},
        {v, R"({"enable_samba":1})", Missing()},
        {v, R"({"workgroup":"W"})", Missing()},
        // A parameter set that is no object is refused the same way.
        {v, R"([{"enable_samba":true}])", Missing()},
        {v, R"([])", Missing()},
        {v, R"("enable_samba")", Missing()},
        {v, R"(7)", Missing()},
        {v, R"(true)", Missing()},
        // Basic keys of the wrong type, in every version.
        {v, R"({"enable_samba":true,"workgroup":5})", TypeLine(v)},
        {v, R"({"enable_samba":true,"wins":false})", TypeLine(v)},
        {v, R"({"enable_samba":true,"enable_op_lock":"no"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"enable_local_master_browser":0})", TypeLine(v)},
        {v, R"({"enable_samba":true,"enable_local_master_browser":[true]})", TypeLine(v)},
        // The type test comes before the empty workgroup.
        {v, R"({"enable_samba":true,"wins":1,"workgroup":""})", TypeLine(v)},
        // Line breaks would add lines to Samba's configuration.
        {v, R"({"enable_samba":true,"workgroup":"WG\n[homes]"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"workgroup":"WG\r"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"workgroup":"WG\u0000X"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"wins":"10.0.0.1\nsmb ports = 1"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"wins":"\u0000"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"workgroup":""})", {{1010, kEmpty}}},
        {v, R"({"enable_samba":false,"workgroup":"","wins":""})", {{1010, kEmpty}}},
        // Samba reads a workgroup of blanks as empty.
        {v, R"({"enable_samba":true,"workgroup":"   "})", {{1010, kEmpty}}},
        {v, R"({"enable_samba":true,"workgroup":" 	"})", {{1010, kEmpty}}},
        // Samba trims the blanks around a value: such a text would never read
        // back as sent, and one of blanks only would read as empty.
        {v, R"({"enable_samba":true,"workgroup":" WGT "})", TypeLine(v)},
        {v, R"({"enable_samba":true,"workgroup":"WGT\t"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"wins":"   "})", TypeLine(v)},
        {v, R"({"enable_samba":true,"wins":" 10.0.0.1"})", TypeLine(v)},
        {v, R"({"enable_samba":true,"vetofile":"   "})", AdvancedLines()},
        {v, R"({"enable_samba":true,"vetofile":"/*.tmp/ "})", AdvancedLines()},
        // Advanced options: the eleven typed keys.
        {v, R"({"enable_samba":true,"enable_dirsort":1})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_symlink":"yes"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_widelink":[]})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_msdfs":{}})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_reset_on_zero_vc":0})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_enhance_log":"3"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_vetofile":1.5})", AdvancedLines()},
        {v, R"({"enable_samba":true,"vetofile":true})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_mask":1})", AdvancedLines()},
        {v, R"({"enable_samba":true,"disable_shadow_copy":"true"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"disable_strict_allocate":-1})", AdvancedLines()},
        // A veto list with a line break would become two lines of smbinfo.conf.
        {v, R"({"enable_samba":true,"vetofile":"/*.tmp/\n[x]"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"vetofile":"/a/\r/b/"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"vetofile":"/a/\u0000/b/"})", AdvancedLines()},
        // The four switches that the others' check once left out: booleans
        // too, so no number counts as a change on every set.
        {v, R"({"enable_samba":true,"zevo_wildcard_search":"yes"})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_durable_handles":[1]})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_smb2_leases":{"on":true}})", AdvancedLines()},
        {v, R"({"enable_samba":true,"enable_zevo_catia":""})", AdvancedLines()},
        // What this Samba cannot do is refused when turned on, a number too.
        {v, R"({"enable_samba":true,"zevo_wildcard_search":1})",
         {{1046, kWildcardUnavailable}, {1017, kAdvanced}}},
        {v, R"({"enable_samba":true,"disable_shadow_copy":true})",
         {{1046, kShadowCopyUnavailable}, {1017, kAdvanced}}},
        // Basic checks come first, and only the first failing key is named.
        {v, R"({"enable_samba":true,"enable_mask":1,"workgroup":""})", {{1010, kEmpty}}},
    };
    cases.insert(cases.end(), ofVersion.begin(), ofVersion.end());
  }
  // The protocol keys of their own version.
  const std::vector<Refusal> perVersion = {
      {1, R"({"enable_samba":true,"enable_smb2_and_large_mtu":"yes"})", TypeLine(1)},
      {1, R"({"enable_samba":true,"enable_smb2_and_large_mtu":1})", TypeLine(1)},
      {2, R"({"enable_samba":true,"enable_smb2":"yes"})", TypeLine(2)},
      {2, R"({"enable_samba":true,"enable_large_mtu":1})", TypeLine(2)},
      {2, R"({"enable_samba":true,"enable_smb2":true,"enable_large_mtu":"no"})", TypeLine(2)},
  };
  cases.insert(cases.end(), perVersion.begin(), perVersion.end());
  return cases;
}

class SetValidation : public SetTest {};

TEST_F(SetValidation, RefusedRequestsAreAnswered2001AndChangeNothing) {
  const FileSnapshot before = Snapshot();
  for (const Refusal& refusal : RefusalsOfEveryVersion()) {
    SCOPED_TRACE("set " + std::to_string(refusal.version) + " " + refusal.request);
    const Reply reply = CallJson(refusal.version, "set", refusal.request);
    EXPECT_EQ(reply.answers, 1);
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.code, 2001);
    std::vector<std::string> expected;
    for (const auto& [line, message] : refusal.lines) expected.push_back(ModuleLine(line, message));
    EXPECT_EQ(LinesBeforeRequest(reply), expected);
    ExpectRequestLine(reply, ParseJson(refusal.request));
  }
  ExpectUnchanged(before);
  EXPECT_EQ(CallCount("VLIBServiceIsEnabled"), 0) << "validation reads nothing of the system";
}

// Samba reads its files as UTF-8: texts of other bytes, raw or from a lone
// surrogate escape, are the wrong type. (The request line renders such
// bytes as U+FFFD, so it is not compared byte for byte here.)
TEST_F(SetValidation, TextsThatAreNotUtf8AreTheWrongType) {
  const struct {
    const char* request;
    bool advanced;
  } kCases[] = {
      {"{\"enable_samba\":true,\"workgroup\":\"B\xfcro\"}", false},
      {"{\"enable_samba\":true,\"wins\":\"10.0.0.1\xc3\"}", false},
      {R"({"enable_samba":true,"workgroup":"W\udc80"})", false},
      {"{\"enable_samba\":true,\"workgroup\":\"\xc0\xaf\"}", false},  // overlong "/"
      {"{\"enable_samba\":true,\"vetofile\":\"/\xed\xa0\x80/\"}", true},
      {"{\"enable_samba\":true,\"vetofile\":\"/\xf4\x90\x80\x80/\"}", true},  // past U+10FFFF
  };
  const FileSnapshot before = Snapshot();
  for (int version = 1; version <= 3; ++version) {
    for (const auto& c : kCases) {
      SCOPED_TRACE("set " + std::to_string(version) + " " + c.request);
      const Reply reply = CallJson(version, "set", c.request);
      EXPECT_EQ(reply.code, 2001);
      std::vector<std::string> expected;
      for (const auto& [line, message] : c.advanced ? AdvancedLines() : TypeLine(version)) {
        expected.push_back(ModuleLine(line, message));
      }
      EXPECT_EQ(LinesBeforeRequest(reply), expected);
    }
  }
  ExpectUnchanged(before);
}

TEST_F(SetValidation, SetWithoutParametersIsAMissingEnableSamba) {
  const Reply reply = Call(3, "set");
  EXPECT_EQ(reply.code, 2001);
  EXPECT_EQ(LogTexts(reply), (std::vector<std::string>{ModuleLine(980, kMissing),
                                                        ModuleLine(1160, "Request: null\n")}));
}

// Accepted: keys of another version are not looked at, null is absent and
// an empty WINS server is a value.
TEST_F(SetValidation, KeysOfAnotherVersionAndNullsAreNotTested) {
  SambaOff();
  const struct {
    int version;
    const char* request;
  } kAccepted[] = {
      {1, R"({"enable_samba":false,"enable_smb2":"yes","enable_large_mtu":[]})"},
      {2, R"({"enable_samba":false,"enable_smb2_and_large_mtu":"yes"})"},
      {3, R"({"enable_samba":false,"enable_smb2_and_large_mtu":1,"enable_smb2":"x"})"},
      {3, R"({"enable_samba":false,"workgroup":null,"wins":null,"enable_op_lock":null})"},
      {3, R"({"enable_samba":false,"enable_mask":null,"vetofile":null})"},
      {3, R"({"enable_samba":false,"wins":""})"},
      {3, "{\"enable_samba\":false,\"workgroup\":\"B\xc3\xbcro\"}"},
      {3, "{\"enable_samba\":false,\"vetofile\":\"/\xf0\x9f\x93\x81/\"}"},
      {3, R"({"enable_samba":false,"zevo_wildcard_search":null,"enable_zevo_catia":true})"},
      {3, R"({"enable_samba":false,"enable_durable_handles":null,"enable_smb2_leases":false})"},
      // The untyped switches take numbers, as booleans; what this Samba
      // cannot do passes while it stays off.
      {3, R"({"enable_samba":false,"enable_durable_handles":0.0,"enable_smb2_leases":0.5})"},
      {3, R"({"enable_samba":false,"enable_zevo_catia":7,"zevo_wildcard_search":0})"},
      {3, R"({"enable_samba":false,"disable_shadow_copy":false})"},
      {3, R"({"enable_samba":false,"unknown_key":[1,{"x":2}]})"},
      {0, nullptr},
  };
  for (int index = 0; kAccepted[index].request != nullptr; ++index) {
    SCOPED_TRACE("set " + std::to_string(kAccepted[index].version) + " " +
                 kAccepted[index].request);
    const Reply reply = CallJson(kAccepted[index].version, "set", kAccepted[index].request);
    EXPECT_TRUE(reply.success) << reply;
    EXPECT_EQ(reply.answers, 1);
  }
}

// Whatever value any key carries, the call ends in an answer that the
// module's own steps gave: a refusal or failure always has a line of its
// own before the request line (an exception caught by the entry function
// would leave none), and nothing of JsonCpp escapes.
TEST_F(SetValidation, NoValueOfAnyKeyEndsTheCallAbnormally) {
  const char* const kKeys[] = {
      "workgroup", "wins", "enable_smb2_and_large_mtu", "enable_smb2", "enable_large_mtu",
      "smb_max_protocol", "smb_min_protocol", "enable_op_lock", "enable_local_master_browser",
      "enable_dirsort", "enable_symlink", "enable_widelink", "enable_vetofile", "vetofile",
      "enable_mask", "zevo_wildcard_search", "enable_durable_handles", "smb_encrypt_transport",
      nullptr};
  const char* const kValues[] = {
      "null", "true", "0", "-1", "3", "2147483648", "18446744073709551615", "-9223372036854775808",
      "1e300", "2.5", "\"\"", "\"1\"", "\"a\\nb\"", "[]", "[1]", "{}", "{\"a\":1}", nullptr};
  SambaOff();
  for (int version = 1; version <= 3; ++version) {
    for (const char* const* key = kKeys; *key != nullptr; ++key) {
      for (const char* const* value = kValues; *value != nullptr; ++value) {
        const std::string request =
            std::string(R"({"enable_samba":false,")") + *key + "\":" + *value + "}";
        SCOPED_TRACE("set " + std::to_string(version) + " " + request);
        const Reply reply = CallJson(version, "set", request);
        ASSERT_EQ(reply.answers, 1);
        if (reply.success) continue;
        const std::vector<std::string> lines = LinesBeforeRequest(reply);
        ASSERT_FALSE(lines.empty()) << reply;
        EXPECT_NE(lines.front(), ModuleLine(1119, "There is no error setup")) << reply;
      }
    }
  }
}

}  // namespace
}  // namespace zevo::test
