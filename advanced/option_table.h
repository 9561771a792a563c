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
// An entry that is absent reads as this Samba's default (lower case), and one
// whose parameter this Samba does not know reads as absent with no default:
// Samba ignores it. kNotZero and kVerbatim read the file only: the log level
// testparm reports is its own, and a text has no default worth showing.

// What a changed option needs for Samba to pick it up.
enum class Applies { kReload, kRestart };

// One smbinfo.conf entry. For a switch, `value` is what the entry holds
// when the switch is on; off removes the entry, unless this Samba's default
// of it is the on value: then off writes `offValue`, so that Samba runs what
// was asked (null: off always removes). A text option's entry has no fixed
// value (null): it takes the JSON text verbatim.
struct OptionEntry {
  const char* key;
  const char* value;
  const char* offValue;
};

constexpr int kMaxOptionEntries = 3;

struct AdvancedOption {
  const char* jsonKey;
  OptionType type;
  bool typeChecked;  // whether a set request's value is type-tested before use
  ReadRule rule;
  OptionEntry entries[kMaxOptionEntries + 1];  // ended by a null key
  Applies applies;
  // Where this Samba does not know the first entry's parameter: the VFS
  // module that does the same work, kept as a word of "vfs objects", with
  // its own setting (null: none); and, when that is missing too, why the
  // option cannot be had (null: the option is then simply not written).
  const char* vfsModule;
  OptionEntry vfsSetting;
  const char* unavailableWhy;
};

// "vfs objects": the VFS modules Samba stacks, a list of words.
inline constexpr char kVfsObjectsKey[] = "vfs objects";

// True when this Samba can do what `option` says: it knows its parameter,
// or has the VFS module that stands in for it, or the option has no other
// way and is simply not written.
bool OptionAvailable(const AdvancedOption& option);
// Whether `option` stands on its VFS module here (the design's parameter
// unknown, the module shipped).
bool OptionUsesVfsModule(const AdvancedOption& option);

// Rows in the order in which they are read and applied; ended by the row
// whose jsonKey is null. Options with rules of their own on the apply side
// (wide links, veto files) are still rows here.
extern const AdvancedOption kAdvancedOptions[];

// The value a document holds for `option` when the file says nothing.
Json::Value DefaultOptionValue(const AdvancedOption& option);

// smb_encrypt_transport, in the versions whose row has encryption: a level
// kept as "smb encrypt".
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
