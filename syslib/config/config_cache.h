// Parsed configuration files, kept while the files stay the same.
//
// A get asks about /etc/samba/smb.conf five times and about
// /etc/zevoinfo.conf three times; parsing is far dearer than reading, and
// reading is dearer than looking at the file's status. So the readers go
// through ReadConfig, which answers from the parse it holds while the file
// provably did not change, and reads (and, when the bytes differ, parses)
// it otherwise. An answer is never older than the file: a change by anyone,
// through any name, in place or by rename, within the same clock tick and at
// the same size, is seen by the next call.
//
// How a change is noticed. Each kept parse carries the file's stat key:
// device, inode, size, and modification and change times to the
// nanosecond. The change time cannot be set by a writer (utimensat moves it
// too), so a write changes the key, with one exception: the kernel stamps
// times from a clock that ticks coarsely, so a write in the same tick as
// the read that made the key can leave it as it was (git's "racy
// timestamp"). The key is therefore trusted only when the change time it
// holds lies more than RacyWindow() before the read began, and only on file
// systems whose times are kept to the nanosecond by the kernel that serves
// them (ext4, XFS, btrfs, tmpfs, overlayfs; see ReliableTimes). Otherwise the
// bytes themselves are read and compared, as on a network file system, until
// a later read finds the key old enough.
//
// Thread-safe, and readers take no lock: the kept files are an immutable
// table that a writer copies, changes and swaps in atomically; each thread
// keeps the table it last loaded while a generation counter says no newer
// one exists. A few of the most recently read files are kept, each with an
// open descriptor (close-on-exec) that pins its inode: while stat(path)
// still reports that device and inode, the path names the very file the
// descriptor reads, and one pread gives its current bytes. A kept descriptor
// keeps its file busy until it is dropped: a replaced or removed file's
// space comes back only then, and the mount that holds it can be detached
// only lazily (MNT_DETACH, as the sandbox does).
//
// Each parse is indexed by section and key, so that a question costs the
// same on a file of 30,000 shares as on one of ten.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syslib/common/file_open.h"
#include "syslib/config/ini_document.h"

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
  // The entries of `section` (SameName), in file order; empty when none.
  std::vector<const IniDocument::Entry*> SectionEntries(std::string_view section) const;
  // For `key` (SameName): the entry that counts in each section that has
  // the key, one per section.
  std::vector<const IniDocument::Entry*> CountingEntries(std::string_view key) const;

 private:
  struct Section {
    bool hasHeader = false;
    std::vector<size_t> entries;                     // indexes into entries_
    std::unordered_map<std::string, size_t> values;  // MatchName(key) -> last entry
  };
  const Section* FindSection(std::string_view section) const;

  std::string text_;
  std::vector<IniDocument::Entry> entries_;
  std::unordered_map<std::string, Section> sections_;  // by MatchName
  // MatchName(key) -> the sections (MatchName) that hold it, first seen first.
  std::unordered_map<std::string, std::vector<const Section*>> keySections_;
};

// The file at `path` as it is now, parsed. Null, with the last error
// recorded, when it cannot be read: kErrNotFound for a missing file,
// kErrNotRegular for anything but a regular file (a link to one is
// followed), kErrTooLarge above kMaxReadSize (atomic_file.h), kErrIo
// otherwise.
std::shared_ptr<const ParsedConfig> ReadConfig(const char* path);
// As ReadConfig, but `links` says whether a symbolic link is followed, and a
// failure records no last error: *error is its errno instead (ELOOP for a
// link refused, EINVAL for anything but a regular file, EFBIG above
// kMaxReadSize). For files whose absence is no error, such as a service's
// state file.
std::shared_ptr<const ParsedConfig> ReadConfigQuietly(const char* path, Links links, int* error);

// How many texts ReadConfig has parsed since the library was loaded; lets a
// test tell a reuse from a fresh parse.
uint64_t ConfigParseCount();
// How many times ReadConfig has read a file's bytes; lets a test tell an
// answer from the stat key alone from one that read the file.
uint64_t ConfigReadCount();
// True when the next ReadConfig of `path` would answer from the stat key
// alone, should the file's status be unchanged; lets a test wait until a
// file is past the racy window.
bool ConfigKeyTrusted(const char* path);

// How long after a file's change time its stat key is trusted.
int64_t RacyWindowNanoseconds();

}  // namespace zevo::syslib
