// Parsed configuration files, kept while their bytes stay the same.
//
// A get asks about /etc/samba/smb.conf five times and about
// /etc/zevoinfo.conf three times; parsing is far dearer than reading. So the
// readers go through ReadConfig, which reads the file on every call and
// parses it only when its bytes differ from those it parsed last time. An
// answer is never older than the file: a change by anyone, through any
// name, in place or by rename, within the same clock tick and at the same
// size, is seen by the next call, because the bytes themselves are compared
// (timestamps and sizes are not trusted).
//
// Thread-safe. A few of the most recently read files are kept, each with an
// open descriptor (close-on-exec) that pins its inode: while stat(path)
// still reports that device and inode, the path names the very file the
// descriptor reads, and one pread gives its current bytes. Otherwise the
// path is opened afresh. A kept descriptor keeps its file busy until it is
// dropped: a replaced or removed file's space comes back only then, and the
// mount that holds it can be detached only lazily (MNT_DETACH, as the
// sandbox does).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standins/syslib/config/ini_document.h"

namespace zevo::syslib {

// One version of a file in the INI manner and its entries, parsed once by
// IniDocument; the answers are those that IniDocument gives on the same text.
class ParsedConfig {
 public:
  explicit ParsedConfig(std::string text);

  const std::string& Text() const { return text_; }
  // Every entry in file order.
  const std::vector<IniDocument::Entry>& Entries() const { return entries_; }
  // As IniDocument::HasSection.
  bool HasSection(std::string_view section) const;
  // As IniDocument::Value: the value that counts, or null.
  const std::string* Value(std::string_view section, std::string_view key) const;
  // Every entry whose key is `key` for Samba (SameName), in file order.
  std::vector<const IniDocument::Entry*> EntriesWithKey(std::string_view key) const;

 private:
  std::string text_;
  std::vector<IniDocument::Entry> entries_;
};

// The file at `path` as it is now, parsed. Null, with the last error
// recorded, when it cannot be read: kErrNotFound for a missing file,
// kErrNotRegular for anything but a regular file (a link to one is
// followed), kErrTooLarge above kMaxReadSize (atomic_file.h), kErrIo
// otherwise.
std::shared_ptr<const ParsedConfig> ReadConfig(const char* path);

// How many texts ReadConfig has parsed since the library was loaded; lets a
// test tell a reuse from a fresh parse.
uint64_t ConfigParseCount();

}  // namespace zevo::syslib
