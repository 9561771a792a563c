// The advanced SMB options: the JSON keys of the settings document that
// stand for Samba parameters kept in section "global" of
// /etc/samba/smbinfo.conf, and how each is read back from and written to
// that file. Reading and applying both walk the one table.
#pragma once

#include <json/value.h>

namespace smb {

// The file and how it is written.
inline constexpr char kSmbInfoConf[] = "/etc/samba/smbinfo.conf";
inline constexpr char kSmbInfoConfTmp[] = "/etc/samba/smbinfo.conf.tmp";
inline constexpr char kSmbInfoConfDir[] = "/etc/samba";
inline constexpr char kSmbInfoSection[] = "global";
inline constexpr char kSmbInfoLineFormat[] = "    %s=%s\n";
inline constexpr int kSmbInfoHashSize = 1024;  // size hint of every hash made from the file

enum class OptionType {
  kSwitch,  // JSON boolean; false when the file says nothing
  kText,    // JSON string; "" when the file says nothing
};

// How the file's entries turn back into the JSON value.
enum class ReadRule {
  kContains,        // the first entry's value holds its on-value anywhere (case-sensitive)
  kEquals,          // the first entry is exactly its on-value
  kEqualsAnyCase,   // the first entry is its on-value in any letter case
  kAllEqual,        // every entry is exactly its on-value
  kNotZero,         // the first entry is present and is not exactly "0"
  kDurableHandles,  // "durable handles" not "no", and the other two entries "no" (any case)
  kVerbatim,        // text: the first entry's value as it stands, when present
};

// What a changed option needs for Samba to pick it up.
enum class Applies { kReload, kRestart };

// One smbinfo.conf entry. For a switch, `value` is what the entry holds
// when the switch is on; off removes the entry. A text option's entry has
// no fixed value (null): it takes the JSON text verbatim.
struct OptionEntry {
  const char* key;
  const char* value;
};

constexpr int kMaxOptionEntries = 3;

struct AdvancedOption {
  const char* jsonKey;
  OptionType type;
  bool typeChecked;  // whether a set request's value is type-tested before use
  ReadRule rule;
  OptionEntry entries[kMaxOptionEntries + 1];  // ended by a null key
  Applies applies;
};

// Rows in the order in which they are read and applied; ended by the row
// whose jsonKey is null. Options with rules of their own on the apply side
// (wide links, veto files) are still rows here.
extern const AdvancedOption kAdvancedOptions[];

// The value a document holds for `option` when the file says nothing.
Json::Value DefaultOptionValue(const AdvancedOption& option);

// smb_encrypt_transport, in version 3 only: a level kept as "smb encrypt".
inline constexpr char kSmbEncryptJsonKey[] = "smb_encrypt_transport";
inline constexpr char kSmbEncryptKey[] = "smb encrypt";
inline constexpr int kSmbEncryptDefault = 1;

struct SmbEncryptLevel {
  int level;
  const char* confValue;  // read as this level; null ends the table
  bool written;           // false: the level is kept as the entry's absence
};

extern const SmbEncryptLevel kSmbEncryptLevels[];

// The row whose smb.conf value is exactly `confValue`, or null.
const SmbEncryptLevel* FindSmbEncryptByConfValue(const char* confValue);
// The row of `level`, or null when the level is not supported.
const SmbEncryptLevel* FindSmbEncryptLevel(int level);

}  // namespace smb
