// Hostile values in every string and number field of all three versions:
// each gets a clear reply, nothing changes on disk when it is refused, and
// what is accepted lands in Samba's configuration as the one line it should
// be, as Samba itself reads it.
//
// Every field is tried with every value of the table below, in every version
// that has it, each value on the tree as it was before the first, with the
// service off (so no daemon action runs). After every value, get must still
// read the tree.
#include <gtest/gtest.h>
#include <json/value.h>

#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/api_process.h"
#include "tests/harness/harness.h"
#include "tests/reliability/samba_view.h"
#include "tests/support/sample_tree.h"
#include "tests/tree_checks/tree_rules.h"
#include "tests/tree_checks/tree_snapshot.h"

namespace zevo::test {
namespace {

using reliability::TreeSnapshot;

// What a value gets.
enum class Outcome {
  kRefused,  // 2001; nothing on disk changes
  kFails,    // 2002: the module cannot apply such a level; nothing changes
  kStored,   // success; the value is in its file as one line and get reads it back
  kKept,     // success; the value asks for no change and nothing of it is written
};
constexpr Outcome R = Outcome::kRefused;
constexpr Outcome F = Outcome::kFails;
constexpr Outcome S = Outcome::kStored;
constexpr Outcome K = Outcome::kKept;

const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kRefused: return "refused (2001)";
    case Outcome::kFails: return "failed (2002)";
    case Outcome::kStored: return "stored";
    case Outcome::kKept: return "kept";
  }
  return "?";
}

// The kinds of field, one column each in the table of values.
enum Kind {
  kWorkgroup,     // text in smb.conf, read back into a 1024-byte buffer
  kWins,          // text in smb.conf, the same
  kVetoFiles,     // text in smbinfo.conf (sent with enable_vetofile true)
  kBoolean,       // must be a JSON boolean
  kSwitch,        // a JSON boolean or a number, read back as a boolean (non-zero on)
  kUnavailable,   // a boolean this Samba cannot do: true is refused
  kUnavailableSwitch,  // a switch this Samba cannot do: anything on is refused
  kMaxProtocol,   // version 3 level, must be an integer
  kMinProtocol,   // version 3 level, must be an integer (sent with smb_max_protocol 3)
  kEncryption,    // version 3 level 0 to 2, must be an integer
  kKinds,
};

Json::Value NestedArrays(int depth) {
  Json::Value value(Json::arrayValue);
  for (int i = 1; i < depth; ++i) {
    Json::Value outer(Json::arrayValue);
    outer.append(value);
    value = outer;
  }
  return value;
}

Json::Value Object(const char* key, const Json::Value& value) {
  Json::Value object(Json::objectValue);
  object[key] = value;
  return object;
}

std::string Repeat(size_t count) { return std::string(count, 'W'); }

struct HostileValue {
  const char* name;
  Json::Value value;
  Outcome outcome[kKinds];
};

// Nesting below the host's limit of 1000 levels: deeper input never gets
// past zevo-api's reader (see HostRefusesNestingBeyondItsLimit).
constexpr int kDeepNesting = 900;

const std::vector<HostileValue>& HostileValues() {
  static const std::vector<HostileValue> values = {
      // name                            value
      //   workgroup wins veto  bool  switch  unavailable  unavailable switch  max  min  encrypt
      {"line feed", "OFFICE\nserver string = x",
       {R, R, R, R, R, R, R, F, F, F}},
      {"carriage return", "OFFICE\rX",
       {R, R, R, R, R, R, R, F, F, F}},
      {"CRLF and a section", "OFFICE\r\n[homes]\r\npath = /",
       {R, R, R, R, R, R, R, F, F, F}},
      {"NUL", std::string("OFFICE\0include = /etc/passwd", 28),
       {R, R, R, R, R, R, R, F, F, F}},
      // Samba joins a line ending in a backslash with the next one.
      {"trailing backslash", "OFFICE\\",
       {R, R, R, R, R, R, R, F, F, F}},
      {"backslash and blanks at the end", "OFFICE\\ \t",
       {R, R, R, R, R, R, R, F, F, F}},
      {"backslash inside", "DOMAIN\\USER",
       {S, S, S, R, R, R, R, F, F, F}},
      {"Samba substitutions", "%m-%U-%S-%$(PATH)",
       {S, S, S, R, R, R, R, F, F, F}},
      {"include line", "include = /etc/passwd",
       {S, S, S, R, R, R, R, F, F, F}},
      {"section header", "[homes]",
       {S, S, S, R, R, R, R, F, F, F}},
      {"section header and entry", "[global] path = /",
       {S, S, S, R, R, R, R, F, F, F}},
      {"comment marks", "# ; after",
       {S, S, S, R, R, R, R, F, F, F}},
      // Samba trims the blanks around a value: it would never read back as sent.
      {"blanks around", " OFFICE\t",
       {R, R, R, R, R, R, R, F, F, F}},
      {"tab, vertical tab, form feed", "A\tB\vC\fD",
       {S, S, S, R, R, R, R, F, F, F}},
      {"non-ASCII and U+2028", "B\xc3\xbcro\xe2\x80\xa8\xc3\xbc",
       {S, S, S, R, R, R, R, F, F, F}},
      // Samba reads its files as UTF-8.
      {"invalid UTF-8", "\xff\xfe\xc3",
       {R, R, R, R, R, R, R, F, F, F}},
      // The settings reader copies workgroup and WINS into 1024-byte buffers.
      {"1023 bytes", Repeat(1023),
       {S, S, S, R, R, R, R, F, F, F}},
      {"1024 bytes", Repeat(1024),
       {R, R, S, R, R, R, R, F, F, F}},
      {"1 MB", Repeat(1 << 20),
       {R, R, S, R, R, R, R, F, F, F}},
      {"1 MB ending in a line feed", Repeat(1 << 20) + "\n",
       {R, R, R, R, R, R, R, F, F, F}},
      // Veto files on with no list to hide are refused where the list is
      // Samba's only switch.
      {"empty text", "",
       {R, K, R, R, R, R, R, F, F, F}},
      {"true", true,
       {R, R, R, S, S, R, R, F, F, F}},
      {"1", 1,
       {R, R, R, R, S, R, R, S, S, S}},
      {"-1", -1,
       {R, R, R, R, S, R, R, F, F, F}},
      {"4, past the protocol table", 4,
       {R, R, R, R, S, R, R, F, F, F}},
      {"2^31 - 1", std::numeric_limits<int>::max(),
       {R, R, R, R, S, R, R, F, F, F}},
      {"2^31", Json::Int64(std::numeric_limits<int>::max()) + 1,
       {R, R, R, R, S, R, R, F, F, F}},
      {"-2^31 - 1", Json::Int64(std::numeric_limits<int>::min()) - 1,
       {R, R, R, R, S, R, R, F, F, F}},
      {"2^64 - 1", std::numeric_limits<Json::UInt64>::max(),
       {R, R, R, R, S, R, R, F, F, F}},
      {"1e300", 1e300,
       {R, R, R, R, S, R, R, F, F, F}},
      // A level is an integer: a fraction is no level.
      {"1.5", 1.5,
       {R, R, R, R, S, R, R, F, F, F}},
      {"array", NestedArrays(1),
       {R, R, R, R, R, R, R, F, F, F}},
      {"object", Object("enable_samba", true),
       {R, R, R, R, R, R, R, F, F, F}},
      {"900 nested arrays", NestedArrays(kDeepNesting),
       {R, R, R, R, R, R, R, F, F, F}},
  };
  return values;
}

struct Field {
  const char* key;
  Kind kind;
  int versions;  // bits 1 << version
};

constexpr int kV1 = 1 << 1;
constexpr int kV2 = 1 << 2;
constexpr int kV3 = 1 << 3;
constexpr int kAll = kV1 | kV2 | kV3;

// Every field that set reads, in any version.
constexpr Field kFields[] = {
    {"enable_samba", kBoolean, kAll},
    {"workgroup", kWorkgroup, kAll},
    {"wins", kWins, kAll},
    {"enable_smb2_and_large_mtu", kBoolean, kV1},
    {"enable_smb2", kBoolean, kV2},
    {"enable_large_mtu", kBoolean, kV2},
    {"smb_max_protocol", kMaxProtocol, kV3},
    {"smb_min_protocol", kMinProtocol, kV3},
    {"enable_op_lock", kBoolean, kAll},
    {"enable_local_master_browser", kBoolean, kAll},
    {"enable_dirsort", kBoolean, kAll},
    {"enable_symlink", kBoolean, kAll},
    {"enable_widelink", kBoolean, kAll},
    {"enable_msdfs", kBoolean, kAll},
    {"enable_reset_on_zero_vc", kBoolean, kAll},
    {"enable_enhance_log", kBoolean, kAll},
    {"enable_vetofile", kBoolean, kAll},
    {"vetofile", kVetoFiles, kAll},
    {"enable_mask", kBoolean, kAll},
    {"disable_shadow_copy", kUnavailable, kAll},
    {"disable_strict_allocate", kBoolean, kAll},
    {"zevo_wildcard_search", kUnavailableSwitch, kAll},
    {"enable_durable_handles", kSwitch, kAll},
    {"enable_smb2_leases", kSwitch, kAll},
    {"enable_zevo_catia", kSwitch, kAll},
    {"smb_encrypt_transport", kEncryption, kV3},
    {nullptr, kBoolean, 0},
};

// Fields that are only written along with another key.
struct Companion {
  const char* key;
  const char* with;   // sent with it
  Json::Value value;  // holding this
};

const std::vector<Companion>& Companions() {
  static const std::vector<Companion> companions = {
      {"vetofile", "enable_vetofile", true},        // the list is written while veto files are on
      // Where Samba knows no "enable veto files", the list is the switch.
      {"enable_vetofile", "vetofile", "/*.hostile/"},
      {"enable_widelink", "enable_symlink", true},  // wide links follow the symlink switch
      {"smb_min_protocol", "smb_max_protocol", 3},  // the minimum comes with a maximum
  };
  return companions;
}

// The parameters Samba may see changed when a text field is stored.
std::set<std::string> SambaParameters(Kind kind) {
  switch (kind) {
    case kWorkgroup: return {"workgroup"};
    case kWins: return {"wins server"};
    case kVetoFiles: return {"veto files"};
    default: return {};
  }
}

// What get reports for a stored value: levels as integers (an integral
// number such as 2.0 is one), everything else as sent.
Json::Value ReadBack(Kind kind, const Json::Value& value) {
  switch (kind) {
    case kMaxProtocol:
    case kMinProtocol:
    case kEncryption: return value.asInt();
    case kSwitch: return value.asBool();
    default: return value;
  }
}

struct FieldInVersion {
  const Field* field;
  int version;
};

void PrintTo(const FieldInVersion& param, std::ostream* out) {
  *out << param.field->key << " in version " << param.version;
}

std::vector<FieldInVersion> EveryFieldInEveryVersion() {
  std::vector<FieldInVersion> all;
  for (const Field* field = kFields; field->key != nullptr; ++field) {
    for (int version = 1; version <= 3; ++version) {
      if ((field->versions & (1 << version)) != 0) all.push_back({field, version});
    }
  }
  return all;
}

std::string Shown(const Json::Value& value) {
  if (value.isString()) {
    std::string text = value.asString().substr(0, 40);
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return "\"" + text + (value.asString().size() > 40 ? "...\"" : "\"");
  }
  return value.isArray() || value.isObject() ? "(nested)" : value.toStyledString();
}

// A tree with the service off and staying off, so that no daemon action
// runs and every reply is the outcome of the value alone, and with one set
// that changed nothing already made, as on an appliance in use (the lock
// file of set calls is there).
class QuietTreeTest : public ApplianceTest {
 protected:
  void SetUp() override {
    ApplianceTest::SetUp();
    WriteFile("/var/lib/zevo/service-state/samba", "disabled\n");
    Json::Value nothing(Json::objectValue);
    nothing["enable_samba"] = false;
    const Reply reply = Call(3, "set", nothing);
    ASSERT_TRUE(reply.success) << reply;
    pristine_ = reliability::ReadTree(root_);
    const Reply document = Call(3, "get");
    ASSERT_TRUE(document.success) << document;
    pristineDocument_ = document.data;
  }

  void Restore() {
    std::string error;
    ASSERT_TRUE(reliability::RestoreTree(pristine_, root_, &error)) << error;
  }

  TreeSnapshot pristine_;
  Json::Value pristineDocument_;  // what get (version 3) reports of that tree
};

class HostileInputTest : public QuietTreeTest,
                         public ::testing::WithParamInterface<FieldInVersion> {
 protected:
  Json::Value Request(const Field& field, const Json::Value& value) const {
    Json::Value request(Json::objectValue);
    request["enable_samba"] = false;
    for (const Companion& companion : Companions()) {
      if (std::string(companion.key) == field.key) request[companion.with] = companion.value;
    }
    request[field.key] = value;
    return request;
  }
};

TEST_P(HostileInputTest, EveryValueGetsAClearReplyAndNothingBreaks) {
  const Field& field = *GetParam().field;
  const int version = GetParam().version;
  const bool askSamba = version == 3 && !SambaParameters(field.kind).empty() &&
                        reliability::SambaViewAvailable();
  reliability::SambaView pristineView;
  if (askSamba) {
    pristineView = reliability::ReadSambaView();
    ASSERT_TRUE(pristineView.read) << pristineView.error;
  }

  for (const HostileValue& hostile : HostileValues()) {
    const Outcome expected = hostile.outcome[field.kind];
    SCOPED_TRACE(std::string(field.key) + " = " + hostile.name + " " + Shown(hostile.value) +
                 ", version " + std::to_string(version) + ", expected " + Name(expected));
    Restore();
    const TreeSnapshot before = reliability::ReadTree(root_);
    const Reply reply = Call(version, "set", Request(field, hostile.value));
    const TreeSnapshot after = reliability::ReadTree(root_);

    switch (expected) {
      case Outcome::kRefused:
      case Outcome::kFails:
        EXPECT_FALSE(reply.success) << reply;
        EXPECT_EQ(reply.code, expected == Outcome::kRefused ? 2001 : 2002) << reply;
        EXPECT_EQ(reliability::TreeDifferences(before, after), std::vector<std::string>());
        break;
      case Outcome::kStored:
      case Outcome::kKept:
        EXPECT_TRUE(reply.success) << reply;
        EXPECT_EQ(reliability::ChangeFaults(before, after), std::vector<std::string>());
        break;
    }

    // Whatever happened, get still reads the tree, and reports a stored
    // value as it was sent.
    const Reply read = Call(version, "get");
    ASSERT_TRUE(read.success) << "the value left a tree that get cannot read\n" << read;
    if (expected == Outcome::kStored) {
      EXPECT_EQ(read.data[field.key], ReadBack(field.kind, hostile.value));
    } else if (expected == Outcome::kKept) {
      EXPECT_EQ(read.data[field.key], pristineDocument_[field.key]);
    }

    if (askSamba && reply.success) {
      const reliability::SambaView view = reliability::ReadSambaView();
      ASSERT_TRUE(view.read) << view.error;
      EXPECT_EQ(reliability::SambaViewDifferences(pristineView, view,
                                                  SambaParameters(field.kind)),
                std::vector<std::string>())
          << "Samba reads more into the configuration than the one parameter";
    }
  }
}

std::string FieldName(const ::testing::TestParamInfo<FieldInVersion>& info) {
  return std::string(info.param.field->key) + "_v" + std::to_string(info.param.version);
}

INSTANTIATE_TEST_SUITE_P(AllFields, HostileInputTest,
                         ::testing::ValuesIn(EveryFieldInEveryVersion()), FieldName);

// Parameter sets that are not an object, and keys the module does not know,
// in every version: refused or ignored, and nothing of them is written.
using HostileShapeTest = QuietTreeTest;

TEST_F(HostileShapeTest, ParameterSetsThatAreNoObjectAreRefused) {
  const Json::Value shapes[] = {Json::Value(), Json::Value(Json::arrayValue), Json::Value("set"),
                                Json::Value(7), Json::Value(true), NestedArrays(kDeepNesting)};
  for (int version = 1; version <= 3; ++version) {
    for (const Json::Value& shape : shapes) {
      SCOPED_TRACE("version " + std::to_string(version) + ", parameters " + Shown(shape));
      const TreeSnapshot before = reliability::ReadTree(root_);
      const Reply reply = Call(version, "set", shape);
      EXPECT_EQ(reply.code, 2001) << reply;
      EXPECT_EQ(reliability::TreeDifferences(before, reliability::ReadTree(root_)),
                std::vector<std::string>());
    }
  }
}

TEST_F(HostileShapeTest, KeysTheModuleDoesNotKnowNeverReachTheFiles) {
  Json::Value request(Json::objectValue);
  request["enable_samba"] = false;
  for (const char* key : {"workgroup\n[homes]", "include = /etc/passwd", "[global]", "wins server",
                          "max protocol", "veto files", "Workgroup", " workgroup"}) {
    request[key] = "INJECTED";
  }
  // Version 3: a request that changes nothing writes nothing at all.
  const TreeSnapshot before = reliability::ReadTree(root_);
  const Reply reply = Call(3, "set", request);
  EXPECT_TRUE(reply.success) << reply;
  EXPECT_EQ(reliability::TreeDifferences(before, reliability::ReadTree(root_)),
            std::vector<std::string>());
  // Versions 1 and 2 rewrite smbinfo.conf on every set; still nothing of it.
  for (int version = 1; version <= 2; ++version) {
    EXPECT_TRUE(Call(version, "set", request).success);
    EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf").find("INJECTED"), std::string::npos);
    EXPECT_EQ(ReadFile("/etc/samba/smb.conf").find("INJECTED"), std::string::npos);
  }
}

// Deeper than the host's reader allows: zevo-api refuses it with a clear
// message and exit code 2 before the module is called.
TEST(HostileHostInput, HostRefusesNestingBeyondItsLimit) {
  std::string error;
  const std::string tree = CopySampleTree(&error);
  ASSERT_FALSE(tree.empty()) << error;
  const TreeSnapshot before = reliability::ReadTree(tree);
  for (int depth : {1001, 50000}) {
    SCOPED_TRACE("nesting " + std::to_string(depth));
    const std::string deep = std::string(static_cast<size_t>(depth), '[') +
                             std::string(static_cast<size_t>(depth), ']');
    const reliability::ApiResult result = reliability::RunApiCall(tree, 3, "set", deep);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("PARAMS_JSON is not valid JSON"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(reliability::TreeDifferences(before, reliability::ReadTree(tree)),
            std::vector<std::string>());
  EXPECT_TRUE(RemoveTree(tree, &error)) << error;
}

}  // namespace
}  // namespace zevo::test
