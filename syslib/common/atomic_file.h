// Whole-file reads and crash-safe whole-file replacement.
//
// ReplaceFileAtomically follows the usual pattern: write a temporary file in
// the same folder, fsync it, give it the old file's mode and owner, rename it
// over the old name and fsync the folder. A reader sees either the old file or
// the new one, never a mix, and a crash leaves at worst a stray temporary file
// (named ".<name>.XXXXXX", hidden beside the target), which the next
// successful replacement of the same file removes once it is older than a
// minute (stale_temporaries.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace zevo::syslib {

// The largest file the library reads. Only regular files are read (a device
// such as /dev/zero is refused before a byte), so this bounds nothing but the
// memory one reader may take: it lies far beyond any configuration that
// Samba could serve, so that no legal file, however many shares it holds,
// turns every question about it into an error.
constexpr std::size_t kMaxReadSize = std::size_t{1} << 30;  // 1 GiB

// Reads the whole of `path`, a regular file (a link to one is followed) of at
// most kMaxReadSize bytes, into *content. When `missingIsEmpty` is set, a
// missing file reads as empty. On failure records the last error
// (kErrNotFound for a missing file, kErrNotRegular for anything but a
// regular file, kErrTooLarge, kErrIo otherwise) and returns false.
bool ReadWholeFile(const std::string& path, std::string* content, bool missingIsEmpty = false);

// The last-error code for a failed open of file_open.h.
int ErrorCodeFromOpenErrno(int error);

// The mode and owner a replaced file gets. An existing file keeps its mode,
// less any bit outside `allowedModeBits`, and its group; its owner too,
// unless `ownedByRoot` makes root the owner. A new file gets `newFileMode`
// (within `allowedModeBits`).
struct FileModeRule {
  mode_t newFileMode = 0644;
  mode_t allowedModeBits = 07777;
  bool ownedByRoot = false;
};

// Replaces `path` with `content` atomically, its mode and owner set by
// `rule`. On failure the old file is untouched, no temporary file is left,
// the last error is recorded and the result is false.
bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           const FileModeRule& rule = FileModeRule());

// Creates folder `path` and any missing parents with `mode`; an existing
// folder is fine. Records the last error and returns false on failure.
bool MakeDirectories(const std::string& path, mode_t mode = 0755);

// The last-error code for an errno value.
int ErrorCodeFromErrno(int error);

}  // namespace zevo::syslib
