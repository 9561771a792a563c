// Advanced options applied to /etc/samba/smbinfo.conf: the entries each
// switch writes, the rules of wide links, veto files and encryption, when
// the file is rewritten, and what Samba is asked to do for it.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

using Entries = std::map<std::string, std::string>;

struct ApplyCase {
  const char* name;
  int version;
  Entries before;       // smbinfo.conf's section before the call
  const char* members;  // request members after enable_samba
  Entries after;        // the section after the call
  std::vector<std::string> actions;  // with the service on and staying on
};

std::ostream& operator<<(std::ostream& out, const ApplyCase& c) { return out << c.name; }

const Entries kKept = {{"store dos attributes", "yes"}};  // unknown to the module

Entries With(Entries entries, const Entries& more) {
  for (const auto& [key, value] : more) entries[key] = value;
  return entries;
}

const std::vector<std::string> kReload = {"reload samba", "reload winbindd"};
const std::vector<std::string> kRestart = {"restart samba"};
const std::vector<std::string> kNone = {};

const char kCatiaMappings[] =
    "0x22:0xa8,0x2a:0xa4,0x3a:0xf7,0x3c:0xab,0x3e:0xbb,0x3f:0xbf,0x5c:0xff,0x7c:0xa6";

// On the installed Samba (Debian's 4.17): "follow symlinks", "smb2 leases",
// the masks and "strict allocate = no" are its defaults, and it knows no
// "enable veto files", "disable shadow copy", "zevo wildcard search" or
// "zevo catia".
const ApplyCase kApplyCases[] = {
    // Plain switches: their entries, and the request a change raises.
    {"Dirsort", 3, kKept, R"("enable_dirsort":true)", With(kKept, {{"vfs objects", "dirsort"}}), kReload},
    {"Msdfs", 3, kKept, R"("enable_msdfs":true)", With(kKept, {{"msdfs root", "yes"}}), kReload},
    {"ResetOnZeroVc", 3, kKept, R"("enable_reset_on_zero_vc":true)",
     With(kKept, {{"reset on zero vc", "yes"}}), kRestart},
    {"EnhanceLog", 3, kKept, R"("enable_enhance_log":true)", With(kKept, {{"log level", "3"}}), kReload},
    // Samba's defaults are the "on" of these: on changes nothing, and off
    // writes what Samba needs to be off.
    {"MaskOnIsSambasDefault", 3, kKept, R"("enable_mask":true)", kKept, kNone},
    {"MaskOff", 3, With(kKept, {{"create mask", "0744"}, {"directory mask", "0755"}}),
     R"("enable_mask":false)", With(kKept, {{"create mask", "0777"}, {"directory mask", "0777"}}),
     kReload},
    {"StrictAllocateOff", 3, kKept, R"("disable_strict_allocate":false)",
     With(kKept, {{"strict allocate", "yes"}}), kReload},
    {"StrictAllocateOnAgain", 3, With(kKept, {{"strict allocate", "yes"}}),
     R"("disable_strict_allocate":true)", With(kKept, {{"strict allocate", "no"}}), kReload},
    {"Smb2LeasesOff", 3, kKept, R"("enable_smb2_leases":false)",
     With(kKept, {{"smb2 leases", "no"}}), kRestart},
    {"SymlinksOff", 3, kKept, R"("enable_symlink":false)",
     With(kKept, {{"follow symlinks", "no"}}), kReload},
    {"OpLocksOff", 3, kKept, R"("enable_op_lock":false)", With(kKept, {{"oplocks", "no"}}), kRestart},
    {"OpLocksOnRemovesTheEntry", 3, With(kKept, {{"oplocks", "no"}}), R"("enable_op_lock":true)",
     kKept, kRestart},
    // A number is a switch: 1 is on, and the same value again is no change.
    {"Smb2LeasesOneIsNoChange", 3, kKept, R"("enable_smb2_leases":1)", kKept, kNone},
    {"DurableHandlesAsNumber", 3, kKept, R"("enable_durable_handles":1)",
     With(kKept, {{"durable handles", "yes"}, {"kernel share modes", "no"}, {"posix locking", "no"}}),
     kRestart},
    {"DurableHandles", 3, kKept, R"("enable_durable_handles":true)",
     With(kKept, {{"durable handles", "yes"}, {"kernel share modes", "no"}, {"posix locking", "no"}}),
     kRestart},
    {"DurableHandlesOff", 3,
     With(kKept, {{"durable handles", "yes"}, {"kernel share modes", "no"}, {"posix locking", "no"}}),
     R"("enable_durable_handles":0)", kKept, kRestart},
    // Parameters Samba does not know are never written, and off of them is
    // no change.
    {"ShadowCopyOffIsNoChange", 3, With(kKept, {{"disable shadow copy", "yes"}}),
     R"("disable_shadow_copy":false)", With(kKept, {{"disable shadow copy", "yes"}}), kNone},
    {"WildcardSearchOffIsNoChange", 3, kKept, R"("zevo_wildcard_search":false)", kKept, kNone},
    // Names translated by the catia module, beside dirsort in "vfs objects".
    {"Catia", 3, kKept, R"("enable_zevo_catia":true)",
     With(kKept, {{"vfs objects", "catia"}, {"catia:mappings", kCatiaMappings}}), kRestart},
    {"CatiaBesideDirsort", 3, With(kKept, {{"vfs objects", "dirsort"}}),
     R"("enable_zevo_catia":true,"enable_dirsort":true)",
     With(kKept, {{"vfs objects", "dirsort catia"}, {"catia:mappings", kCatiaMappings}}), kRestart},
    {"CatiaOffRemoves", 3,
     With(kKept, {{"vfs objects", "dirsort catia"}, {"catia:mappings", kCatiaMappings},
                  {"zevo catia", "yes"}}),
     R"("enable_zevo_catia":false)", With(kKept, {{"vfs objects", "dirsort"}}), kRestart},
    {"DirsortOffKeepsCatia", 3, With(kKept, {{"vfs objects", "dirsort catia"}}),
     R"("enable_dirsort":false)", With(kKept, {{"vfs objects", "catia"}}), kReload},
    // Nothing changed: the file is not rewritten and nothing is asked.
    {"NothingCarried", 3, With(kKept, {{"smb encrypt", "force"}}), "", With(kKept, {{"smb encrypt", "force"}}), kNone},
    {"AllEqual", 3, With(kKept, {{"vfs objects", "dirsort"}, {"msdfs root", "yes"}}),
     R"("enable_dirsort":true,"enable_msdfs":true,"enable_mask":true,"vetofile":"","smb_encrypt_transport":1)",
     With(kKept, {{"vfs objects", "dirsort"}, {"msdfs root", "yes"}}), kNone},
    // Entries of an unchanged switch reach the file along with a change;
    // other modules in "vfs objects" stay.
    {"UnchangedSwitchWrittenWithAChange", 3, With(kKept, {{"vfs objects", "dirsort mangle"}}),
     R"("enable_dirsort":true,"enable_msdfs":true)",
     With(kKept, {{"vfs objects", "dirsort mangle"}, {"msdfs root", "yes"}}), kReload},
    // Versions 1 and 2 drop encryption on every call, and reload when there
    // was one to drop.
    {"Version1DropsEncryption", 1, With(kKept, {{"smb encrypt", "force"}}), "", kKept, kReload},
    {"Version2HasNoEncryptionToDrop", 2, kKept, R"("smb_encrypt_transport":"x")", kKept, kNone},
    // Version 3 encryption.
    {"EncryptForce", 3, kKept, R"("smb_encrypt_transport":2)", With(kKept, {{"smb encrypt", "force"}}), kRestart},
    {"EncryptNo", 3, kKept, R"("smb_encrypt_transport":0)", With(kKept, {{"smb encrypt", "no"}}), kRestart},
    {"EncryptAutoRemoves", 3, With(kKept, {{"smb encrypt", "force"}}), R"("smb_encrypt_transport":1)",
     kKept, kRestart},
    // The protocol change restarts Samba; the file is left as it was.
    {"EncryptDroppedBelowSmb3", 3, kKept, R"("smb_encrypt_transport":2,"smb_max_protocol":2)", kKept,
     kRestart},
    {"EncryptKeptAtSmb3", 3, With(kKept, {{"smb encrypt", "no"}}),
     R"("smb_max_protocol":3,"enable_msdfs":true)",
     With(kKept, {{"smb encrypt", "no"}, {"msdfs root", "yes"}}), kReload},
    // Wide links follow symlinks; Samba's own name of the second entry
    // replaces the one of earlier saves.
    {"SymlinksOffDropsWideLinksOnly", 3,
     With(kKept, {{"follow symlinks", "yes"}, {"wide links", "yes"}, {"allow insecure widelinks", "yes"}}),
     R"("enable_symlink":false)",
     With(kKept, {{"follow symlinks", "no"}, {"allow insecure widelinks", "yes"}}), kReload},
    {"SymlinksOnWithoutWideLinks", 3,
     With(kKept, {{"follow symlinks", "yes"}, {"wide links", "yes"}, {"allow insecure widelinks", "yes"}}),
     R"("enable_symlink":true)", With(kKept, {{"follow symlinks", "yes"}}), kReload},
    {"SymlinksAndWideLinksOn", 3, kKept, R"("enable_symlink":true,"enable_widelink":true)",
     With(kKept, {{"follow symlinks", "yes"}, {"wide links", "yes"}, {"allow insecure wide links", "yes"}}),
     kReload},
    {"WideLinksAloneWhileSymlinksOn", 3, With(kKept, {{"follow symlinks", "yes"}}),
     R"("enable_widelink":true)", With(kKept, {{"follow symlinks", "yes"}}), kNone},
    {"WideLinksUntouchedWhileSymlinksStayOn", 3,
     With(kKept, {{"follow symlinks", "yes"}, {"wide links", "yes"}, {"allow insecure widelinks", "yes"}}),
     R"("enable_widelink":false,"enable_msdfs":true)",
     With(kKept, {{"follow symlinks", "yes"}, {"wide links", "yes"}, {"allow insecure widelinks", "yes"},
                  {"msdfs root", "yes"}}),
     kReload},
    {"WideLinksAloneWhileSymlinksOff", 3, With(kKept, {{"follow symlinks", "no"}, {"wide links", "yes"}}),
     R"("enable_widelink":true)", With(kKept, {{"follow symlinks", "no"}}), kReload},
    // Veto files: this Samba knows no "enable veto files", so the list is
    // the switch: written while veto files are on, removed by off.
    {"VetoOnWithList", 3, kKept, R"("enable_vetofile":true,"vetofile":"/*.tmp/.DS_Store/")",
     With(kKept, {{"veto files", "/*.tmp/.DS_Store/"}}), kRestart},
    {"VetoOffRemovesTheList", 3, With(kKept, {{"enable veto files", "yes"}, {"veto files", "/a/"}}),
     R"("enable_vetofile":false,"vetofile":"/b/")", kKept, kRestart},
    {"EmptyListIsNoChange", 3, With(kKept, {{"veto files", "/a/"}}),
     R"("vetofile":"")", With(kKept, {{"veto files", "/a/"}}), kNone},
    {"ListWhileVetoIsOn", 3, With(kKept, {{"veto files", "/a/"}}),
     R"("vetofile":"/b/")", With(kKept, {{"veto files", "/b/"}}), kRestart},
    {"ListWhileVetoIsOffIsIgnored", 3, kKept, R"("vetofile":"/b/")", kKept, kNone},
};

class SetAdvancedOptions : public SetTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(SetAdvancedOptions, WritesTheEntriesAndAsksWhatTheChangeNeeds) {
  const ApplyCase& c = GetParam();
  WriteSmbInfo(c.before);
  const std::string fileBefore = ReadFile("/etc/samba/smbinfo.conf");
  ServicesOn();
  const int saves = CallCount("VLIBCFileAddSection");
  const std::string request =
      std::string(R"({"enable_samba":true)") + (*c.members ? "," : "") + c.members + "}";
  const Reply reply = CallJson(c.version, "set", request);
  ASSERT_TRUE(reply.success) << reply;
  EXPECT_EQ(SmbInfo(), c.after);
  const bool rewritten = CallCount("VLIBCFileAddSection") > saves;
  EXPECT_EQ(rewritten, c.after != c.before);
  if (!rewritten) {
    EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf"), fileBefore);
  }
  EXPECT_FALSE(FileExists("/etc/samba/smbinfo.conf.tmp"));
  EXPECT_EQ(ActionNames(ServiceActions()), c.actions) << Describe(ServiceActions());
}

INSTANTIATE_TEST_SUITE_P(Rules, SetAdvancedOptions, ::testing::ValuesIn(kApplyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class SetAdvanced : public SetTest {};

// Version 3 encryption values that cannot be applied end the call; the file
// stays, and the caller records 2002.
TEST_F(SetAdvanced, UnusableEncryptionEndsTheCallWithoutWriting) {
  const struct {
    const char* value;
    const char* line;
  } kCases[] = {
      {R"("2")", "782 smb_encrypt_transport must be integer"},
      {"true", "782 smb_encrypt_transport must be integer"},
      {"1.5", "782 smb_encrypt_transport must be integer"},
      {"3", "799 smb_encrypt_transport not support 3"},
      {"-1", "799 smb_encrypt_transport not support -1"},
  };
  ServicesOn();
  const FileSnapshot before = Snapshot();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string request =
        std::string(R"({"enable_samba":true,"enable_msdfs":true,"smb_encrypt_transport":)") +
        c.value + "}";
    const Reply reply = CallJson(3, "set", request);
    EXPECT_EQ(reply.code, 2002);
    EXPECT_EQ(LinesBeforeRequest(reply),
              (std::vector<std::string>{"ZEVO.Core.FileServ.SMB:" + std::string(c.line),
                                        ModuleLine(686, "Failed to set advanced data.")}));
  }
  ExpectUnchanged(before);
}

// Encryption is never stored while the highest protocol after the call is
// below SMB3: the request's maximum when it carries one, else the current
// one. Dropping it raises the reload request; with the current maximum
// below SMB3 and no entry to drop, the file is not rewritten.
TEST_F(SetAdvanced, EncryptionIsNeverStoredBelowSmb3) {
  const struct {
    const char* maxBefore;  // "max protocol" of smb.conf
    Entries before;
    const char* members;
    Entries after;
    std::vector<std::string> actions;
  } kCases[] = {
      // The maximum is not in the request: the current one counts, and an
      // encryption that is not kept asks for nothing, on every repeat.
      {"NT1", kKept, R"("smb_encrypt_transport":2)", kKept, kNone},
      {"SMB2_10", kKept, R"("smb_encrypt_transport":2)", kKept, kNone},
      // A maximum that stays below SMB3 changes nothing and asks nothing.
      {"SMB2_10", kKept, R"("smb_max_protocol":2)", kKept, kNone},
      {"SMB2_10", With(kKept, {{"smb encrypt", "force"}}), R"("enable_msdfs":true)",
       With(kKept, {{"msdfs root", "yes"}}), kReload},
      {"SMB2", With(kKept, {{"smb encrypt", "no"}}), "", kKept, kReload},
      // Nothing to drop: the file stays and nothing is asked.
      {"SMB2", kKept, "", kKept, kNone},
      {"NT1", kKept, R"("enable_msdfs":false)", kKept, kNone},
      {"SMB3", kKept, R"("smb_encrypt_transport":2)", With(kKept, {{"smb encrypt", "force"}}), kRestart},
      // The request's maximum outranks the current one, either way.
      {"NT1", kKept, R"("smb_max_protocol":3,"smb_encrypt_transport":2)",
       With(kKept, {{"smb encrypt", "force"}}), kRestart},
      {"SMB3", With(kKept, {{"smb encrypt", "force"}}), R"("smb_max_protocol":2)", kKept, kRestart},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.members) + " over max protocol " + c.maxBefore);
    SetSmbConf("max protocol", c.maxBefore);
    SetSmbConf("min protocol", "NT1");
    WriteSmbInfo(c.before);
    ServicesOn();
    struct stat fileBefore {};
    ASSERT_EQ(stat("/etc/samba/smbinfo.conf", &fileBefore), 0);
    const std::string request =
        std::string(R"({"enable_samba":true)") + (*c.members ? "," : "") + c.members + "}";
    const Reply reply = CallJson(3, "set", request);
    ASSERT_TRUE(reply.success) << reply;
    EXPECT_EQ(SmbInfo(), c.after);
    struct stat fileAfter {};
    ASSERT_EQ(stat("/etc/samba/smbinfo.conf", &fileAfter), 0);
    EXPECT_EQ(fileAfter.st_ino == fileBefore.st_ino, c.actions.empty()) << "replaced or kept";
    EXPECT_EQ(ActionNames(ServiceActions()), c.actions) << Describe(ServiceActions());
    EXPECT_EQ(Call(3, "get").data["smb_encrypt_transport"], c.after.count("smb encrypt") ? 2 : 1);
  }
}

// A failed save records 2002 itself, keeps the old file whole and asks for
// nothing, since the call ends before the service step.
TEST_F(SetAdvanced, FailedSaveKeepsTheOldFile) {
  ServicesOn();
  const std::string before = ReadFile("/etc/samba/smbinfo.conf");
  FailCall("VLIBCFileAddSection", "", 1);
  const Reply reply = CallJson(3, "set", R"({"enable_samba":true,"enable_msdfs":true})");
  EXPECT_EQ(reply.code, 2002);
  EXPECT_EQ(LinesBeforeRequest(reply),
            (std::vector<std::string>{ModuleLine(935, "Failed to call SaveSmbAdvConf()"),
                                      ModuleLine(686, "Failed to set advanced data.")}));
  EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf"), before);
  EXPECT_TRUE(ServiceActions().empty());
}

// A request raised by an earlier step stays raised when the options change
// nothing: the protocol step's restart still happens.
TEST_F(SetAdvanced, RequestsRaisedEarlierStayRaised) {
  ServicesOn();
  const std::string before = ReadFile("/etc/samba/smbinfo.conf");
  ASSERT_TRUE(CallJson(3, "set", R"({"enable_samba":true,"smb_max_protocol":2,"enable_dirsort":true})")
                  .success);
  EXPECT_EQ(ReadFile("/etc/samba/smbinfo.conf"), before);
  EXPECT_EQ(ActionNames(ServiceActions()), kRestart);
}

// The saved file keeps the old one's mode and reads back as what was set.
TEST_F(SetAdvanced, GetReadsBackWhatSetSavedAndTheModeIsKept) {
  ASSERT_TRUE(FileExists("/etc/samba/smbinfo.conf"));  // the tree is mounted
  ASSERT_EQ(chmod("/etc/samba/smbinfo.conf", 0640), 0);
  SambaOff();
  const Json::Value options = ParseJson(R"({
    "enable_samba":false, "enable_dirsort":false, "enable_symlink":true, "enable_widelink":true,
    "enable_msdfs":true, "enable_reset_on_zero_vc":true, "enable_enhance_log":true,
    "enable_vetofile":true, "vetofile":"/*.bak/", "enable_mask":false, "disable_shadow_copy":false,
    "disable_strict_allocate":false, "zevo_wildcard_search":false, "enable_durable_handles":true,
    "enable_smb2_leases":false, "enable_zevo_catia":true, "smb_encrypt_transport":2})");
  ASSERT_TRUE(Call(3, "set", options).success);
  const Reply got = Call(3, "get");
  for (const std::string& key : options.getMemberNames()) {
    EXPECT_EQ(got.data[key], options[key]) << key;
  }
  struct stat info {};
  ASSERT_EQ(stat("/etc/samba/smbinfo.conf", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(SmbInfo().count("store dos attributes"), 1u);
}

}  // namespace
}  // namespace zevo::test
