// Reading the advanced options from /etc/samba/smbinfo.conf through get, as
// the installed Samba (Debian's 4.17) runs them: each option's read rule,
// the letter-case rules, the durable-handles rule, "smb encrypt" in version
// 3 only, Samba's defaults for what the file does not say, and entries
// Samba does not know read as absent.
#include <json/reader.h>

#include <sstream>
#include <string>

#include "tests/harness/harness.h"

namespace zevo::test {
namespace {

// The options that get reports as true or false; vetofile is text and smb_encrypt_transport a
// number, so Defaults adds them itself. The null entry ends the loop there. A switch left out of
// this list would be checked only in the rows that name it.
const char* const kSwitches[] = {
    "enable_dirsort",          "enable_symlink",       "enable_widelink",
    "enable_msdfs",            "enable_reset_on_zero_vc", "enable_enhance_log",
    "enable_vetofile",         "enable_mask",          "disable_shadow_copy",
    "disable_strict_allocate", "zevo_wildcard_search", "enable_durable_handles",
    "enable_smb2_leases",      "enable_zevo_catia",    nullptr};

// What get reports when the file says nothing: Samba's defaults.
Json::Value Defaults(int version) {
  Json::Value defaults(Json::objectValue);
  for (const char* const* key = kSwitches; *key != nullptr; ++key) defaults[*key] = false;
  defaults["enable_symlink"] = true;           // follow symlinks = yes
  defaults["enable_mask"] = true;              // create mask 0744, directory mask 0755
  defaults["disable_strict_allocate"] = true;  // strict allocate = no
  defaults["enable_smb2_leases"] = true;       // smb2 leases = yes
  defaults["vetofile"] = "";
  if (version == 3) defaults["smb_encrypt_transport"] = 1;
  return defaults;
}

Json::Value Parse(const char* text) {
  Json::Value value;
  std::string errors;
  std::istringstream stream(text);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors))
      << text << ": " << errors;
  return value;
}

// A row states only what its file changes. The test lays these options over Defaults for each
// version, so every row also checks that the other options stay as they were.
struct ReadCase {
  const char* file;      // the whole of smbinfo.conf; null: no file
  const char* expected;  // the options that differ from the defaults
};

const ReadCase kReadCases[] = {
    // Nothing to read: the defaults.
    {nullptr, "{}"},
    {"[global]\n", "{}"},
    {"[shares]\n    vfs objects=dirsort\n", "{}"},
    // Row by row.
    {"[global]\n    vfs objects=dirsort\n", R"({"enable_dirsort":true})"},
    {"[global]\n    vfs objects=fruit dirsort streams_xattr\n", R"({"enable_dirsort":true})"},
    {"[global]\n    vfs objects=fruit streams_xattr\n", "{}"},
    {"[global]\n    vfs objects=DIRSORT\n", "{}"},
    {"[global]\n    follow symlinks=yes\n", "{}"},
    {"[global]\n    follow symlinks=Yes\n", R"({"enable_symlink":false})"},  // exact "yes" only
    {"[global]\n    follow symlinks=no\n", R"({"enable_symlink":false})"},
    {"[global]\n    wide links=yes\n", R"({"enable_widelink":true})"},
    {"[global]\n    allow insecure widelinks=yes\n", "{}"},
    {"[global]\n    msdfs root=yes\n", R"({"enable_msdfs":true})"},
    {"[global]\n    msdfs root=YES\n", "{}"},
    {"[global]\n    reset on zero vc=YES\n", R"({"enable_reset_on_zero_vc":true})"},
    {"[global]\n    reset on zero vc=no\n", "{}"},
    {"[global]\n    log level=1\n", R"({"enable_enhance_log":true})"},
    {"[global]\n    log level=3 auth:5\n", R"({"enable_enhance_log":true})"},
    {"[global]\n    log level=0\n", "{}"},
    {"[global]\n    enable veto files=yes\n    veto files=/*.tmp/.DS_Store/\n",
     R"({"enable_vetofile":true,"vetofile":"/*.tmp/.DS_Store/"})"},
    // Samba knows no "enable veto files": the list itself hides.
    {"[global]\n    veto files=/*.tmp/\n", R"({"enable_vetofile":true,"vetofile":"/*.tmp/"})"},
    {"[global]\n    enable veto files=yes\n", "{}"},
    {"[global]\n    create mask=0744\n    directory mask=0755\n", "{}"},
    {"[global]\n    create mask=0744\n", "{}"},
    {"[global]\n    create mask=0744\n    directory mask=0775\n", R"({"enable_mask":false})"},
    {"[global]\n    create mask=0777\n    directory mask=0777\n", R"({"enable_mask":false})"},
    // Parameters Samba does not know do nothing, and read so.
    {"[global]\n    disable shadow copy=yes\n", "{}"},
    {"[global]\n    zevo wildcard search=YES\n", "{}"},
    {"[global]\n    zevo catia=yes\n", "{}"},
    {"[global]\n    strict allocate=No\n", "{}"},
    {"[global]\n    strict allocate=yes\n", R"({"disable_strict_allocate":false})"},
    {"[global]\n    smb2 leases=Yes\n", "{}"},
    {"[global]\n    smb2 leases=no\n", R"({"enable_smb2_leases":false})"},
    // Character translation stands on the catia module here.
    {"[global]\n    vfs objects=catia dirsort\n",
     R"({"enable_zevo_catia":true,"enable_dirsort":true})"},
    // Durable handles: Samba's defaults are durable handles yes, kernel share
    // modes no and posix locking yes, which keeps them off.
    {"[global]\n    posix locking=NO\n", R"({"enable_durable_handles":true})"},
    {"[global]\n    kernel share modes=no\n    posix locking=NO\n",
     R"({"enable_durable_handles":true})"},
    {"[global]\n    durable handles=yes\n    kernel share modes=no\n    posix locking=no\n",
     R"({"enable_durable_handles":true})"},
    {"[global]\n    durable handles=yes\n    kernel share modes=no\n", "{}"},
    {"[global]\n    durable handles=yes\n    kernel share modes=yes\n    posix locking=no\n",
     "{}"},
    {"[global]\n    durable handles=No\n    kernel share modes=no\n    posix locking=no\n", "{}"},
    // "smb encrypt", exact values only; anything else reads as 1.
    {"[global]\n    smb encrypt=no\n", R"({"smb_encrypt_transport":0})"},
    {"[global]\n    smb encrypt=auto\n", R"({"smb_encrypt_transport":1})"},
    {"[global]\n    smb encrypt=force\n", R"({"smb_encrypt_transport":2})"},
    {"[global]\n    smb encrypt=Force\n", R"({"smb_encrypt_transport":1})"},
    {"[global]\n    smb encrypt=required\n", R"({"smb_encrypt_transport":1})"},
    // Every rule at once, with an entry the module does not know.
    {"[global]\n    vfs objects=dirsort\n    follow symlinks=yes\n    wide links=yes\n"
     "    msdfs root=yes\n    reset on zero vc=yes\n    log level=3\n"
     "    enable veto files=yes\n    veto files=/x/\n    create mask=0744\n"
     "    directory mask=0755\n    disable shadow copy=yes\n    strict allocate=no\n"
     "    zevo wildcard search=yes\n    durable handles=yes\n    kernel share modes=no\n"
     "    posix locking=no\n    smb2 leases=yes\n    zevo catia=yes\n    smb encrypt=no\n"
     "    store dos attributes=yes\n",
     R"({"enable_dirsort":true,"enable_symlink":true,"enable_widelink":true,
         "enable_msdfs":true,"enable_reset_on_zero_vc":true,"enable_enhance_log":true,
         "enable_vetofile":true,"vetofile":"/x/","enable_mask":true,
         "disable_shadow_copy":false,"disable_strict_allocate":true,
         "zevo_wildcard_search":false,"enable_durable_handles":true,
         "enable_smb2_leases":true,"enable_zevo_catia":false,"smb_encrypt_transport":0})"},
};

class AdvancedRead : public ApplianceTest {};

TEST_F(AdvancedRead, EachRuleReadsTheFile) {
  for (const ReadCase& c : kReadCases) {
    if (c.file == nullptr) {
      // The rows share one test environment, so the file has to be taken away; merely not writing
      // it would leave whatever was there before.
      RemoveFile("/etc/samba/smbinfo.conf");
    } else {
      WriteFile("/etc/samba/smbinfo.conf", c.file);
    }
    const Json::Value differences = Parse(c.expected);
    for (int version = 1; version <= 3; ++version) {
      SCOPED_TRACE(std::string("smbinfo.conf ") + (c.file ? c.file : "(none)") + "version " +
                   std::to_string(version));
      Json::Value expected = Defaults(version);
      for (const std::string& key : differences.getMemberNames()) {
        // Versions 1 and 2 do not have this option, so a row such as "smb encrypt=no" must give
        // them plain defaults, while version 3 reports 0.
        if (version == 3 || key != "smb_encrypt_transport") expected[key] = differences[key];
      }
      const Reply reply = Call(version, "get");
      // Stops at the first failed call, since there would be no settings to compare.
      ASSERT_TRUE(reply.success) << reply.code;
      // Holds for the odd values too: "YES" where only "yes" counts, or "smb encrypt=required",
      // falls back to the default without a log line.
      EXPECT_TRUE(reply.log.empty());
      // Goes through the expected keys, not those of the reply, because get also returns settings
      // that are not advanced options, such as the workgroup. A key missing from the reply reads
      // as null, which is not equal to false, so an absent switch fails.
      for (const std::string& key : expected.getMemberNames()) {
        EXPECT_EQ(reply.data[key], expected[key]) << key;
      }
      if (version != 3) {
        // Needs a check of its own, as the loop above does not notice a key that the reply has in
        // excess.
        EXPECT_FALSE(reply.data.isMember("smb_encrypt_transport"));
      }
    }
  }
}

}  // namespace
}  // namespace zevo::test
