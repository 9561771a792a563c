// get in versions 1, 2 and 3 through the real table, on a copy of the
// sample tree: the document's keys and types, the protocol keys of each
// version, the enable-state rule, and the failures with their log lines.
#include <json/reader.h>
#include <time.h>

#include <algorithm>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "syslib/common/read_record.h"
#include "tests/harness/harness.h"
#include "tests/module/reply_log.h"

namespace zevo::test {
namespace {

using KeyTypes = std::map<std::string, Json::ValueType>;

// The keys every version returns (without enable_adserver), then each
// version's own.
KeyTypes CommonKeys() {
  // With the 14 switches below this makes 21 keys. VersionKeys adds one for version 1, two for
  // version 2 and three for version 3.
  KeyTypes keys = {
      {"enable_samba", Json::booleanValue},
      {"workgroup", Json::stringValue},
      {"wins", Json::stringValue},
      {"offline_files_support", Json::booleanValue},
      {"enable_op_lock", Json::booleanValue},
      {"enable_local_master_browser", Json::booleanValue},
      {"vetofile", Json::stringValue},
  };
  const char* const kAdvancedSwitches[] = {
      "enable_dirsort",         "enable_symlink",      "enable_widelink",
      "enable_msdfs",           "enable_reset_on_zero_vc", "enable_enhance_log",
      "enable_vetofile",        "enable_mask",         "disable_shadow_copy",
      "disable_strict_allocate", "zevo_wildcard_search", "enable_durable_handles",
      "enable_smb2_leases",     "enable_zevo_catia",   nullptr};
  // The closing null stops the loop, so a new switch has to go before it.
  for (const char* const* key = kAdvancedSwitches; *key != nullptr; ++key) {
    keys[*key] = Json::booleanValue;
  }
  return keys;
}

KeyTypes VersionKeys(int version) {
  KeyTypes keys = CommonKeys();
  switch (version) {
    case 1:
      keys["enable_smb2_and_large_mtu"] = Json::booleanValue;
      break;
    case 2:
      keys["enable_smb2"] = Json::booleanValue;
      keys["enable_large_mtu"] = Json::booleanValue;
      break;
    case 3:
      keys["smb_max_protocol"] = Json::intValue;
      keys["smb_min_protocol"] = Json::intValue;
      keys["smb_encrypt_transport"] = Json::intValue;
      break;
  }
  return keys;
}

class Get : public ApplianceTest {
 protected:
  // The checks are EXPECTs, so the data is returned even when one fails and the caller's own
  // comparisons still run. A good get must log nothing, which each test that reads through here
  // therefore covers too.
  Json::Value GetDocument(int version) {
    const Reply reply = Call(version, "get");
    EXPECT_EQ(reply.answers, 1);
    EXPECT_TRUE(reply.success) << reply.code;
    EXPECT_TRUE(reply.log.empty());
    return reply.data;
  }

  void SetServiceEnabled(const std::string& service, bool enabled) {
    WriteFile("/var/lib/zevo/service-state/" + service, enabled ? "enabled\n" : "disabled\n");
  }

  // Rewrites the ad_server entry from its key up to the end of the line and keeps the rest of the
  // file. The ASSERT leaves this helper only, not the calling test: without the key the file stays
  // as it was, and the test goes on, already marked as failed.
  void SetDirectoryServer(bool on) {
    std::string info = ReadFile("/etc/zevoinfo.conf");
    const size_t at = info.find("ad_server=");
    ASSERT_NE(at, std::string::npos) << info;
    info.replace(at, info.find('\n', at) - at, on ? "ad_server=\"yes\"" : "ad_server=\"no\"");
    WriteFile("/etc/zevoinfo.conf", info);
  }
};

TEST_F(Get, EachVersionReturnsItsKeysWithTheirTypes) {
  for (int version = 1; version <= 3; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Json::Value document = GetDocument(version);
    ASSERT_TRUE(document.isObject());
    KeyTypes found;
    // Comparing whole maps catches a missing key, an extra key and a wrong type at once. The type
    // is the one JsonCpp stores, so a number held as unsigned would not match intValue.
    for (const std::string& key : document.getMemberNames()) found[key] = document[key].type();
    EXPECT_EQ(found, VersionKeys(version));
  }
}

// The whole version 3 document of the sample tree, as Samba runs it: the
// entries the files lack read as Samba's defaults (local master, the masks,
// strict allocate off, SMB2 leases).
TEST_F(Get, SampleTreeDocumentInVersion3) {
  Json::Value expected;
  std::string errors;
  std::istringstream text(R"({
    "enable_samba": true, "workgroup": "WORKGROUP",
    "smb_max_protocol": 3, "smb_min_protocol": 0,
    "offline_files_support": false, "enable_op_lock": true,
    "enable_local_master_browser": true,
    "enable_dirsort": true, "enable_symlink": true, "enable_widelink": false,
    "enable_msdfs": false, "enable_reset_on_zero_vc": false, "enable_enhance_log": false,
    "enable_vetofile": false, "vetofile": "", "enable_mask": true,
    "disable_shadow_copy": false, "disable_strict_allocate": true,
    "zevo_wildcard_search": false, "enable_durable_handles": false,
    "enable_smb2_leases": true, "enable_zevo_catia": false,
    "smb_encrypt_transport": 1})");
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &expected, &errors));
  Json::Value document = GetDocument(3);
  EXPECT_TRUE(document["wins"].isString());
  document.removeMember("wins");
  EXPECT_EQ(document, expected) << document.toStyledString();
}

// An smb.conf of 16 MiB (about 130,000 shares after the sample's own) is
// answered with the same document as the sample's.
TEST_F(Get, LargeSmbConfIsAnswered) {
  const Json::Value small = GetDocument(3);
  std::string conf = ReadFile("/etc/samba/smb.conf");
  for (int share = 0; conf.size() < 16 * 1024 * 1024; ++share) {
    conf += "\n[share" + std::to_string(share) + "]\n   path = /var/lib/zevo/shares/s" +
            std::to_string(share) + "\n   read only = no\n   guest ok = yes\n";
  }
  WriteFile("/etc/samba/smb.conf", conf);
  Json::Value large = GetDocument(3);
  large.removeMember("wins");
  Json::Value expected = small;
  expected.removeMember("wins");
  EXPECT_EQ(large, expected);
}

// A get reads only what a read record sees, so a server may keep its answer
// while those files stay as they are; any setting written ends that.
TEST_F(Get, ReadsOnlyWhatARecordSees) {
  syslib::ReadRecord record;
  for (int tries = 0; tries < 400; ++tries) {  // until every status is past the racy window
    syslib::ReadRecording recording;
    GetDocument(3);
    record = recording.Take();
    if (!record.doubtful) break;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  ASSERT_FALSE(record.doubtful);
  std::vector<std::string> paths;
  for (const syslib::ReadMark& mark : record.marks) paths.push_back(mark.path);
  for (const char* input : {"/etc/samba/smb.conf", "/etc/samba/smbinfo.conf", "/etc/zevoinfo.conf"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), input), paths.end()) << input;
  }
  EXPECT_TRUE(syslib::StillAsRecorded(record));
  SetSmbConf("max protocol", "SMB2");
  EXPECT_FALSE(syslib::StillAsRecorded(record));
}

// "max protocol" and "min protocol" in smb.conf, and what each version makes
// of them. Null: the key is not in the file.
struct ProtocolCase {
  const char* maxProtocol;
  const char* minProtocol;
  // Version 1 has a single switch for both features: with "SMB2" it is true, although version 2
  // then reports large MTU as false.
  bool v1Smb2AndLargeMtu;
  bool v2Smb2;
  bool v2LargeMtu;
  // The levels of version 3 are 0 for NT1, 1 for SMB2, 2 for SMB2_10 and 3 for SMB3.
  int v3Max;
  int v3Min;
};

// Without an entry, the level Samba runs by default (SMB3, and SMB2_02 for
// the lowest, which is level 1).
const ProtocolCase kProtocolCases[] = {
    {nullptr, nullptr, true, true, true, 3, 1},
    {"NT1", nullptr, false, false, false, 0, 1},
    {"SMB2", nullptr, true, true, false, 1, 1},
    {"SMB2_10", nullptr, true, true, true, 2, 1},
    {"SMB3", nullptr, true, true, true, 3, 1},
    {"smb2", nullptr, false, false, false, 3, 1},   // exact letter case only
    {"SMB3_11", nullptr, false, false, false, 3, 1},  // not in the table
    {"SMB3", "SMB2_10", true, true, true, 3, 2},
    {"SMB3", "NT1", true, true, true, 3, 0},
    {"SMB3", "nt1", true, true, true, 3, 0},
    {"SMB3", "CORE", true, true, true, 3, 0},
    {nullptr, "SMB2", true, true, true, 3, 1},  // min read without a max
    {"SMB2", "SMB3", true, true, false, 1, 3},     // no ordering between the two
};

TEST_F(Get, ProtocolKeysPerVersion) {
  for (const ProtocolCase& c : kProtocolCases) {
    SCOPED_TRACE(std::string("max ") + (c.maxProtocol ? c.maxProtocol : "(none)") + ", min " +
                 (c.minProtocol ? c.minProtocol : "(none)"));
    // Both keys are set in every round, nulls included, so that no value of the previous case is
    // left in the file.
    SetSmbConf("max protocol", c.maxProtocol);
    SetSmbConf("min protocol", c.minProtocol);

    const Json::Value v1 = GetDocument(1);
    EXPECT_EQ(v1["enable_smb2_and_large_mtu"], c.v1Smb2AndLargeMtu);
    const Json::Value v2 = GetDocument(2);
    EXPECT_EQ(v2["enable_smb2"], c.v2Smb2);
    EXPECT_EQ(v2["enable_large_mtu"], c.v2LargeMtu);
    const Json::Value v3 = GetDocument(3);
    EXPECT_EQ(v3["smb_max_protocol"], c.v3Max);
    EXPECT_EQ(v3["smb_min_protocol"], c.v3Min);
  }
}

TEST_F(Get, OpLocksAndLocalMasterFollowTheirKeys) {
  struct Case {
    const char* oplockDisabled;  // in /etc/zevoinfo.conf
    const char* localMaster;     // in smb.conf; null: absent
    bool opLock;
    bool localMasterBrowser;
  };
  const Case kCases[] = {
      {"no", nullptr, true, true},  // Samba's default: local master on
      {"yes", "yes", false, true},
      {"YES", "Yes", true, false},
      {"no", "no", true, false},
  };
  const std::string info = ReadFile("/etc/zevoinfo.conf");
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("oplock_disabled ") + c.oplockDisabled + ", local master " +
                 (c.localMaster ? c.localMaster : "(none)"));
    std::string changed = info;
    const std::string from = "oplock_disabled=\"no\"";
    changed.replace(changed.find(from), from.size(),
                    std::string("oplock_disabled=\"") + c.oplockDisabled + "\"");
    WriteFile("/etc/zevoinfo.conf", changed);
    SetSmbConf("local master", c.localMaster);
    const Json::Value document = GetDocument(3);
    EXPECT_EQ(document["enable_op_lock"], c.opLock);
    EXPECT_EQ(document["enable_local_master_browser"], c.localMasterBrowser);
    EXPECT_EQ(document["offline_files_support"], false);
  }
}

// The SMB service counts as on when "samba" is enabled, or on a directory
// server whose package file exists and whose package service is enabled.
TEST_F(Get, EnableStateAndDirectoryServer) {
  struct Case {
    bool sambaEnabled;
    bool directoryServer;
    bool packageFile;
    bool packageEnabled;
    bool expectEnabled;
  };
  const Case kCases[] = {
      {true, false, false, false, true},
      {false, false, false, false, false},
      {false, false, true, true, false},  // package alone, not a directory server
      {false, true, false, false, false},
      {false, true, false, true, false},  // no package file
      {false, true, true, false, false},  // package service not enabled
      {false, true, true, true, true},
      {true, true, false, false, true},
  };
  const std::string packageFile = "/usr/zevo/etc/zevoservice.d/pkgctl-Dorvanex.cfg";
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "samba " << c.sambaEnabled << ", directory server "
                                    << c.directoryServer << ", package file " << c.packageFile
                                    << ", package enabled " << c.packageEnabled);
    // All four conditions are written anew for each case, because the files outlast the round. The
    // last case, for instance, needs the package file of the case before it removed.
    SetServiceEnabled("samba", c.sambaEnabled);
    SetDirectoryServer(c.directoryServer);
    if (c.packageFile) {
      WriteFile(packageFile, "program = /bin/true\n");
    } else {
      RemoveFile(packageFile);
    }
    SetServiceEnabled("pkgctl-Dorvanex", c.packageEnabled);
    for (int version = 1; version <= 3; ++version) {
      SCOPED_TRACE("version " + std::to_string(version));
      const Json::Value document = GetDocument(version);
      EXPECT_EQ(document["enable_samba"], c.expectEnabled);
      // The key follows the directory server setting alone, not whether the service counts as on:
      // in the fourth case enable_samba is false while enable_adserver is true. Without a
      // directory server the key must be absent, not merely false.
      if (c.directoryServer) {
        EXPECT_EQ(document["enable_adserver"], true);
      } else {
        EXPECT_FALSE(document.isMember("enable_adserver"));
      }
    }
    SetDirectoryServer(false);
  }
}

// Each failure ends the call with 2002, its own line, then the request line
// holding the call's parameters in compact form.
TEST_F(Get, FailuresAreAnswered2002AndLogTheRequest) {
  struct Case {
    const char* failingCall;
    std::vector<std::string> lines;  // before the request line
    // Its call count must stay the same, which shows that the get stopped at the failure instead
    // of reading on and reporting it at the end.
    const char* notCalled;           // a later read that must not happen
  };
  // The rows follow the order of the reads: workgroup, wins, then the advanced options. The last
  // failure logs two lines, one for the failed allocation and one for the load that needed it.
  const Case kCases[] = {
      {"ZEVOWorkgroupGet", {ModuleLine(179, "Failed to get workgroup.")}, "ZEVOWinsGet"},
      {"ZEVOWinsGet", {ModuleLine(188, "Failed to get wins server.")}, "VLIBCSzHashAlloc"},
      {"VLIBCSzHashAlloc",
       {ModuleLine(281, "Failed to call VLIBCSzHashAlloc()."),
        ModuleLine(264, "Failed to load samba advanced option.")},
       "VLIBCFileGetSection"},
  };
  // Written compactly and with its keys in sorted order, as JsonCpp writes an object, because the
  // request line is compared with this very text.
  const char kParams[] = R"({"probe":[1,"two",{"x":null}],"version":3})";
  for (const Case& c : kCases) {
    for (int version = 1; version <= 3; ++version) {
      SCOPED_TRACE(std::string(c.failingCall) + " in version " + std::to_string(version));
      FailCall(c.failingCall, "", 1);
      // Taken anew in every round and compared as a difference, so calls counted earlier do not
      // matter.
      const int laterCalls = CallCount(c.notCalled);
      const Reply reply = CallJson(version, "get", kParams);
      EXPECT_EQ(reply.answers, 1);
      EXPECT_FALSE(reply.success);
      EXPECT_EQ(reply.code, 2002);
      std::vector<std::string> expected = c.lines;
      expected.push_back(ModuleLine(1145, std::string("Request: ") + kParams + "\n"));
      EXPECT_EQ(LogTexts(reply), expected);
      EXPECT_EQ(CallCount(c.notCalled), laterCalls) << c.notCalled;
    }
  }
}

// Missing parameters are a null value, which the request line shows as the word null and not as
// {}. The request is logged all the same.
TEST_F(Get, FailedGetWithoutParametersLogsNull) {
  FailCall("ZEVOWorkgroupGet");
  const Reply reply = Call(2, "get");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LogTexts(reply), (std::vector<std::string>{
                                 ModuleLine(179, "Failed to get workgroup."),
                                 ModuleLine(1145, "Request: null\n")}));
}

}  // namespace
}  // namespace zevo::test
