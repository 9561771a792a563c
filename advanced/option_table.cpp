// The advanced option table, as data.
#include "advanced/option_table.h"

#include <string.h>

#include "common/samba_knowledge.h"

namespace smb {

namespace {
constexpr OptionType kSwitch = OptionType::kSwitch;
constexpr OptionType kText = OptionType::kText;
constexpr Applies kReload = Applies::kReload;
constexpr Applies kRestart = Applies::kRestart;
}  // namespace

// Characters Windows refuses in names, each shown to clients as a character
// it takes (": * ?" among them, and " < > | \\): a name made on macOS or
// Linux stays reachable from Windows.
constexpr char kCatiaMappings[] =
    "0x22:0xa8,0x2a:0xa4,0x3a:0xf7,0x3c:0xab,0x3e:0xbb,0x3f:0xbf,0x5c:0xff,0x7c:0xa6";
constexpr OptionEntry kNoSetting = {nullptr, nullptr, nullptr};

const AdvancedOption kAdvancedOptions[] = {
    // JSON key, type, type-checked, read rule, {entries when on: key, on, off where the
    //   default is on}, a change needs, VFS module instead, its setting, why not available
    {"enable_dirsort", kSwitch, true, ReadRule::kContains,
     {{kVfsObjectsKey, "dirsort", nullptr}}, kReload, nullptr, kNoSetting, nullptr},
    {"enable_symlink", kSwitch, true, ReadRule::kEquals,
     {{"follow symlinks", "yes", "no"}}, kReload, nullptr, kNoSetting, nullptr},
    // Samba follows wide links only with "allow insecure wide links" too
    // while unix extensions are on (its default); the second entry is
    // written with the first but never read.
    {"enable_widelink", kSwitch, true, ReadRule::kEquals,
     {{"wide links", "yes", nullptr}, {"allow insecure wide links", "yes", nullptr}}, kReload,
     nullptr, kNoSetting, nullptr},
    {"enable_msdfs", kSwitch, true, ReadRule::kEquals,
     {{"msdfs root", "yes", "no"}}, kReload, nullptr, kNoSetting, nullptr},
    {"enable_reset_on_zero_vc", kSwitch, true, ReadRule::kEqualsAnyCase,
     {{"reset on zero vc", "yes", "no"}}, kRestart, nullptr, kNoSetting, nullptr},
    {"enable_enhance_log", kSwitch, true, ReadRule::kNotZero,
     {{"log level", "3", nullptr}}, kReload, nullptr, kNoSetting, nullptr},
    // Where Samba does not know "enable veto files", the list itself is
    // the switch (advanced/veto_files.cpp).
    {"enable_vetofile", kSwitch, true, ReadRule::kEquals,
     {{"enable veto files", "yes", "no"}}, kRestart, nullptr, kNoSetting, nullptr},
    {"vetofile", kText, true, ReadRule::kVerbatim,
     {{"veto files", nullptr, nullptr}}, kRestart, nullptr, kNoSetting, nullptr},
    // Off lets the client's permissions through: Samba's own masks are the
    // fixed ones.
    {"enable_mask", kSwitch, true, ReadRule::kAllEqual,
     {{"create mask", "0744", "0777"}, {"directory mask", "0755", "0777"}}, kReload, nullptr,
     kNoSetting, nullptr},
    {"disable_shadow_copy", kSwitch, true, ReadRule::kEquals,
     {{"disable shadow copy", "yes", "no"}}, kReload, nullptr, kNoSetting,
     "This Samba has no setting to hide previous versions, and no snapshot module shows any."},
    {"disable_strict_allocate", kSwitch, true, ReadRule::kEqualsAnyCase,
     {{"strict allocate", "no", "yes"}}, kReload, nullptr, kNoSetting, nullptr},
    {"zevo_wildcard_search", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"zevo wildcard search", "yes", "no"}}, kRestart, nullptr, kNoSetting,
     "This Samba has no fast wildcard search."},
    // Off removes all three: with posix locking back on (Samba's default),
    // Samba grants no durable handle.
    {"enable_durable_handles", kSwitch, false, ReadRule::kDurableHandles,
     {{"durable handles", "yes", nullptr}, {"kernel share modes", "no", nullptr},
      {"posix locking", "no", nullptr}},
     kRestart, nullptr, kNoSetting, nullptr},
    {"enable_smb2_leases", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"smb2 leases", "yes", "no"}}, kRestart, nullptr, kNoSetting, nullptr},
    {"enable_zevo_catia", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"zevo catia", "yes", "no"}}, kRestart, "catia", {"catia:mappings", kCatiaMappings, nullptr},
     "This Samba has neither a character translation setting nor the catia module."},
    {nullptr, kSwitch, false, ReadRule::kEquals, {}, kReload, nullptr, kNoSetting, nullptr},
};

bool OptionUsesVfsModule(const AdvancedOption& option) {
  return option.vfsModule != nullptr && !SambaKnows(option.entries[0].key) &&
         SambaShipsVfsModule(option.vfsModule);
}

bool OptionAvailable(const AdvancedOption& option) {
  if (option.unavailableWhy == nullptr || SambaKnows(option.entries[0].key)) return true;
  return OptionUsesVfsModule(option);
}

// The default has the option's own JSON type rather than null. JsonCpp's comparison looks at the
// type too, so a null here would make a requested false look like a change from the default.
Json::Value DefaultOptionValue(const AdvancedOption& option) {
  return option.type == OptionType::kText ? Json::Value("") : Json::Value(false);
}

// 1 ("auto") is the default and is kept by leaving the entry out.
const SmbEncryptLevel kSmbEncryptLevels[] = {
    {0, "no", true},
    {1, "auto", false},
    {2, "force", true},
    {0, nullptr, false},
};

// `confValue` must not be null, as strcmp gets it directly. Letter case counts: "force" gives the
// row of level 2, "FORCE" gives null.
const SmbEncryptLevel* FindSmbEncryptByConfValue(const char* confValue) {
  // The end is told by the null text and not by the level, since the last row's 0 is also the real
  // level of "no".
  for (const SmbEncryptLevel* row = kSmbEncryptLevels; row->confValue != nullptr; ++row) {
    if (strcmp(row->confValue, confValue) == 0) return row;
  }
  return nullptr;
}

// Level 2 gives the "force" row, while 3 or -1 runs to the end and gives null. The row belongs to
// the static table, so the caller has nothing to free.
const SmbEncryptLevel* FindSmbEncryptLevel(int level) {
  for (const SmbEncryptLevel* row = kSmbEncryptLevels; row->confValue != nullptr; ++row) {
    if (row->level == level) return row;
  }
  return nullptr;
}

}  // namespace smb
