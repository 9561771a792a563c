// Configuration files in the INI manner, held as their lines so that an edit
// changes only the lines it must and keeps every other byte as it was.
//
// What a file holds:
//   [section]         a header; the name is trimmed
//   key = value       an entry; split at the first "="; key and value trimmed
//   # text, ; text    comments; blank lines; anything else is kept, not read
// A value whose line ends in a backslash continues on the next line (as in
// Samba): the backslash goes, the next line's leading blanks go, and the two
// are joined. Entries before the first header form an unnamed leading
// section (""), read like a flat file of key="value" lines: there a value
// wrapped in one pair of double quotes reads without them. Values in named
// sections are read verbatim.
//
// Section and key names compare as Samba compares them: letter case and
// blanks do not count ("Wins Server" is "winsserver"). When a key occurs
// more than once in a section, the last occurrence counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::syslib {

// How Set writes a value.
enum class ValueStyle {
  kPlain,   // key = value, as in Samba's files
  kQuoted,  // key="value", as in /etc/zevoinfo.conf
};

// True when two section or key names are the same for Samba.
bool SameName(std::string_view a, std::string_view b);
// The form in which names that are the same for Samba are equal: lower
// case, without blanks ("Wins Server" -> "winsserver"); for lookups.
std::string MatchName(std::string_view name);
// A key's canonical form: trimmed, lower case, each run of blanks one blank
// ("VFS  Objects" -> "vfs objects").
std::string CanonicalKey(std::string_view key);

// What an edit refuses, because it could not be read back as one entry:
// CR, LF or NUL anywhere; an empty key, or one holding "=" or starting like
// a header or a comment; a plain value ending in a backslash (it would join
// the next line); a quoted value holding a double quote; a section name
// holding "]".
bool ValidKey(std::string_view key);
bool ValidValue(std::string_view value, ValueStyle style);
bool ValidSection(std::string_view section);

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view text);

  // The file's text, byte for byte as read apart from the edits made.
  std::string Text() const;

  struct Entry {
    std::string section;  // as in its header; "" before the first header
    std::string key;      // as written, trimmed
    std::string value;    // as read (see above)
  };
  // Every entry in file order.
  std::vector<Entry> Entries() const;
  // Every entry and every header's name, each in file order, in one pass.
  void Read(std::vector<Entry>* entries, std::vector<std::string>* headers) const;
  // True when `section` has a header; the leading section "" always exists.
  bool HasSection(std::string_view section) const;
  // The value that counts for `key` in `section`, if any.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Sets `key` in `section`. The last line holding the key is rewritten in
  // place (keeping its indentation and spelling up to the value) and earlier
  // duplicates go; a new key goes after the section's last entry; a missing
  // section is added at the end. False, with the last error kErrInvalid and
  // the document unchanged, when the key, value or section is refused.
  bool Set(std::string_view section, std::string_view key, std::string_view value,
           ValueStyle style);
  // Removes every line of `key` in `section`; true when there was one.
  bool Remove(std::string_view section, std::string_view key);
  // Replaces named `section` (its header and entries, up to its last entry)
  // by the header "[section]" and `body`; later sections of the same name
  // go. A missing section is added at the end. The caller has checked the
  // section name and the lines.
  void ReplaceSection(std::string_view section, const std::vector<std::string>& body);

 private:
  struct Item;
  std::vector<Item> Scan() const;
  // The steps of Set: where the key and its section stand, rewriting the
  // key where it is, and adding it where it is not.
  struct KeyPlace;
  static KeyPlace FindKey(const std::vector<Item>& items, std::string_view section,
                          std::string_view key);
  void RewriteKey(const KeyPlace& place, const std::string& rendered);
  static std::string NewEntryLine(const KeyPlace& place, std::string_view section,
                                  std::string_view key, const std::string& rendered,
                                  ValueStyle style);
  void AddKey(const KeyPlace& place, std::string_view section, const std::string& line);
  void Insert(size_t index, const std::string& line);
  void AppendAfterBlankLine(const std::vector<std::string>& block);

  std::vector<std::string> lines_;  // without their final "\n"
  bool finalNewline_ = false;       // the text ends with "\n"
};

// Reads `path` into *document; a missing file reads as empty when
// `missingIsEmpty`. False with the last error recorded otherwise.
bool ReadIniFile(const std::string& path, IniDocument* document, bool missingIsEmpty = false);
// Sets `key` in `section` of `path` and replaces the file atomically (keeping
// its mode); a missing file is created. The file is left alone when nothing
// changes or the edit is refused.
bool SetValueInFile(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, ValueStyle style);
// Removes `key` from `section` of `path`; an absent key or file is no error.
bool RemoveValueInFile(const std::string& path, std::string_view section, std::string_view key);

}  // namespace zevo::syslib
