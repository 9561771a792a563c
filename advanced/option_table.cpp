// The advanced option table, as data.
#include "advanced/option_table.h"

#include <string.h>

namespace smb {

namespace {
constexpr OptionType kSwitch = OptionType::kSwitch;
constexpr OptionType kText = OptionType::kText;
constexpr Applies kReload = Applies::kReload;
constexpr Applies kRestart = Applies::kRestart;
}  // namespace

// The first entry of a row is the one most read rules test, so its place matters. The entries
// array has one slot more than kMaxOptionEntries, and slots left out are null:
// enable_durable_handles fills three and the fourth ends the loops. A switch needs a value in each
// entry it lists, because the comparisons pass it to strcmp and the like unchecked.
const AdvancedOption kAdvancedOptions[] = {
    // JSON key, type, type-checked, read rule, {entries when on}, a change needs
    {"enable_dirsort", kSwitch, true, ReadRule::kContains,
     {{"vfs objects", "dirsort"}}, kReload},
    {"enable_symlink", kSwitch, true, ReadRule::kEquals,
     {{"follow symlinks", "yes"}}, kReload},
    // "allow insecure widelinks" is written with "wide links" but never read.
    {"enable_widelink", kSwitch, true, ReadRule::kEquals,
     {{"wide links", "yes"}, {"allow insecure widelinks", "yes"}}, kReload},
    {"enable_msdfs", kSwitch, true, ReadRule::kEquals,
     {{"msdfs root", "yes"}}, kReload},
    {"enable_reset_on_zero_vc", kSwitch, true, ReadRule::kEqualsAnyCase,
     {{"reset on zero vc", "yes"}}, kRestart},
    {"enable_enhance_log", kSwitch, true, ReadRule::kNotZero,
     {{"log level", "3"}}, kReload},
    {"enable_vetofile", kSwitch, true, ReadRule::kEquals,
     {{"enable veto files", "yes"}}, kRestart},
    {"vetofile", kText, true, ReadRule::kVerbatim,
     {{"veto files", nullptr}}, kRestart},
    {"enable_mask", kSwitch, true, ReadRule::kAllEqual,
     {{"create mask", "0744"}, {"directory mask", "0755"}}, kReload},
    {"disable_shadow_copy", kSwitch, true, ReadRule::kEquals,
     {{"disable shadow copy", "yes"}}, kReload},
    {"disable_strict_allocate", kSwitch, true, ReadRule::kEqualsAnyCase,
     {{"strict allocate", "no"}}, kReload},
    {"zevo_wildcard_search", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"zevo wildcard search", "yes"}}, kRestart},
    {"enable_durable_handles", kSwitch, false, ReadRule::kDurableHandles,
     {{"durable handles", "yes"}, {"kernel share modes", "no"}, {"posix locking", "no"}},
     kRestart},
    {"enable_smb2_leases", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"smb2 leases", "yes"}}, kRestart},
    {"enable_zevo_catia", kSwitch, false, ReadRule::kEqualsAnyCase,
     {{"zevo catia", "yes"}}, kRestart},
    {nullptr, kSwitch, false, ReadRule::kEquals, {}, kReload},
};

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
