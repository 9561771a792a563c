/*
 * Walks the upper layer of each overlay and compares what it finds there with the original folder,
 * adding the files that differ to one list. Folders are descended into, a whiteout leads to the
 * original's files being listed as removed, and anything else is compared as a file. Both layers
 * are read through descriptors that the caller's folders hold, with paths relative to them, so
 * those must stay open throughout. The first failed read or open that is reported ends the
 * collection with an error text.
 */
#include "preview/file_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/errno_text.h"
#include "base/unique_fd.h"

namespace zevo::preview {
namespace {

// What a path holds in one view.
enum class EntryKind { kMissing, kFile, kFolder, kWhiteout };

struct Entry {
  EntryKind kind = EntryKind::kMissing;
  std::string bytes;  // kFile: its contents, or a link's target
};

class ChangeCollector {
 public:
  ChangeCollector(const OverlaidFolder& folder, std::vector<FileChange>* changes,
                  std::string* error)
      : folder_(folder), changes_(changes), error_(error) {}

  // Walks the upper layer from its top.
  bool Run() { return WalkUpperFolder(""); }

 private:
  // Call it straight after the failing system call, since the text is made from errno. It returns
  // false so that callers can fail and leave in one statement.
  bool Fail(const std::string& relative) {
    *error_ = base::SystemError("cannot read " + AppliancePath(relative) + " for the preview");
    return false;
  }

  // The empty path is the top of the overlay: with mount point "/etc", "" gives "/etc" and
  // "samba/smb.conf" gives "/etc/samba/smb.conf".
  std::string AppliancePath(const std::string& relative) const {
    return relative.empty() ? folder_.mountPoint : folder_.mountPoint + "/" + relative;
  }

  static std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  }

  // `relative` under `base` (".") as one view shows it. Never follows a
  // link: a link is reported as a file whose bytes are its target.
  bool Read(int base, const std::string& relative, Entry* entry) {
    const char* path = relative.empty() ? "." : relative.c_str();
    struct stat status {};
    if (fstatat(base, path, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // ENOTDIR is an ordinary answer here: when the call replaced file "a" by a folder holding
      // "b", looking up "a/b" in the original meets a file where a folder is needed, and "a/b"
      // simply did not exist before.
      if (errno == ENOENT || errno == ENOTDIR) {
        entry->kind = EntryKind::kMissing;
        return true;
      }
      return Fail(relative);
    }
    if (S_ISDIR(status.st_mode)) {
      entry->kind = EntryKind::kFolder;
      return true;
    }
    // Overlayfs marks a removed name with a character device 0:0.
    if (S_ISCHR(status.st_mode) && status.st_rdev == makedev(0, 0)) {
      entry->kind = EntryKind::kWhiteout;
      return true;
    }
    entry->kind = EntryKind::kFile;
    if (S_ISLNK(status.st_mode)) return ReadLink(base, relative, entry);
    if (!S_ISREG(status.st_mode)) return true;  // a device or pipe: no bytes to compare
    return ReadBytes(base, relative, entry);
  }

  bool ReadLink(int base, const std::string& relative, Entry* entry) {
    // readlinkat adds no NUL and returns the length, so the string is cut to that. Linux limits a
    // target to 4095 bytes, which fits.
    std::string target(4096, '\0');
    const ssize_t length = readlinkat(base, relative.c_str(), &target[0], target.size());
    if (length < 0) return Fail(relative);
    target.resize(static_cast<size_t>(length));
    entry->bytes = target;
    return true;
  }

  bool ReadBytes(int base, const std::string& relative, Entry* entry) {
    const base::UniqueFd fd(openat(base, relative.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return Fail(relative);
    char buffer[65536];
    ssize_t count = 0;
    while ((count = read(fd.Get(), buffer, sizeof buffer)) > 0) {
      entry->bytes.append(buffer, static_cast<size_t>(count));
    }
    // Said while the read's errno stands, before the descriptor closes.
    return count == 0 || Fail(relative);
  }

  // The names in a folder of one view.
  bool ListFolder(int base, const std::string& relative, std::set<std::string>* names) {
    // Opened anew even for the top folder: the stream takes over its descriptor and closes it, and
    // it needs a read position of its own, because the same folder can be listed more than once.
    base::UniqueFd fd(openat(base, relative.empty() ? "." : relative.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return Fail(relative);
    DIR* folder = fdopendir(fd.Get());
    if (folder == nullptr) return Fail(relative);
    // Only after fdopendir has succeeded; until then the descriptor is still ours to close on the
    // failure path.
    fd.Release();  // the folder's stream owns it now, and closedir closes it
    while (const dirent* item = readdir(folder)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") names->insert(name);
    }
    (void)closedir(folder);
    return true;
  }

  // An upper folder hides the lower one wholly when it is opaque (the
  // folder was removed and made again).
  bool IsOpaque(const std::string& relative) const {
    // Asked of the upper layer itself, as the merged view does not show these attributes.
    // Overlayfs uses the "trusted." name by default and the "user." name when mounted with
    // userxattr.
    const base::UniqueFd fd(openat(folder_.upperFd.Get(), relative.empty() ? "." : relative.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return false;
    char flag = 0;
    const bool opaque = fgetxattr(fd.Get(), "trusted.overlay.opaque", &flag, 1) == 1 ||
                        fgetxattr(fd.Get(), "user.overlay.opaque", &flag, 1) == 1;
    return opaque && flag == 'y';
  }

  // Entries that are no file carry no bytes, so they compare as empty. A file that was copied up
  // only because its mode or owner changed has equal bytes and adds nothing to the list.
  void Note(const std::string& relative, const Entry& before, const Entry& after) {
    const bool existedBefore = before.kind == EntryKind::kFile;
    const bool existsAfter = after.kind == EntryKind::kFile;
    if (before.bytes == after.bytes) return;
    changes_->push_back({AppliancePath(relative), existedBefore, existsAfter,
                         existedBefore ? before.bytes : std::string(),
                         existsAfter ? after.bytes : std::string()});
  }

  // Everything of the original at `relative` is gone.
  bool NoteRemoved(const std::string& relative) {
    Entry before;
    if (!Read(folder_.originalFd.Get(), relative, &before)) return false;
    if (before.kind == EntryKind::kFile) Note(relative, before, Entry());
    if (before.kind != EntryKind::kFolder) return true;
    std::set<std::string> names;
    if (!ListFolder(folder_.originalFd.Get(), relative, &names)) return false;
    // Folders themselves are never listed, only the files below them: removing "conf" with
    // non-empty "a" and "sub/b" gives two changes, "conf/a" and "conf/sub/b".
    for (const std::string& name : names) {
      if (!NoteRemoved(Join(relative, name))) return false;
    }
    return true;
  }

  // `relative` must be a folder in the upper layer; in the original it may be a folder, a file or
  // missing.
  bool WalkUpperFolder(const std::string& relative) {
    Entry original;
    if (!Read(folder_.originalFd.Get(), relative, &original)) return false;
    std::set<std::string> upperNames;
    if (!ListFolder(folder_.upperFd.Get(), relative, &upperNames)) return false;
    // The call put a folder where a file was. The old file is noted as removed here, because the
    // loops below see only names inside the folder.
    if (original.kind == EntryKind::kFile) Note(relative, original, Entry());
    // Originals that an opaque folder hides are gone.
    if (original.kind == EntryKind::kFolder && IsOpaque(relative)) {
      std::set<std::string> originalNames;
      if (!ListFolder(folder_.originalFd.Get(), relative, &originalNames)) return false;
      for (const std::string& name : originalNames) {
        // A name that the upper layer holds too is left to the loop below; noting it here as well
        // would list the same path twice.
        if (upperNames.count(name) == 0 && !NoteRemoved(Join(relative, name))) return false;
      }
    }
    for (const std::string& name : upperNames) {
      if (!WalkUpperEntry(Join(relative, name))) return false;
    }
    return true;
  }

  // The order of the tests matters: folders and whiteouts are dealt with first, so that what
  // reaches the comparison at the end is a file, link or other node of the upper layer.
  bool WalkUpperEntry(const std::string& relative) {
    Entry now;
    if (!Read(folder_.upperFd.Get(), relative, &now)) return false;
    if (now.kind == EntryKind::kFolder) return WalkUpperFolder(relative);
    if (now.kind == EntryKind::kWhiteout) return NoteRemoved(relative);
    Entry before;
    if (!Read(folder_.originalFd.Get(), relative, &before)) return false;
    // A file now stands where a folder was: the folder's files are noted as removed, then the new
    // file as one that did not exist before, since a folder does not count as an existing file.
    if (before.kind == EntryKind::kFolder && !NoteRemoved(relative)) return false;
    Note(relative, before, now);
    return true;
  }

  const OverlaidFolder& folder_;
  std::vector<FileChange>* changes_;
  std::string* error_;
};

}  // namespace

bool CollectFileChanges(const std::vector<OverlaidFolder>& folders,
                        std::vector<FileChange>* changes, std::string* error) {
  // Cleared once, as each folder's collector appends to the same list. After a failure the list
  // may hold part of the changes, unsorted, and is not to be used.
  changes->clear();
  for (const OverlaidFolder& folder : folders) {
    if (!ChangeCollector(folder, changes, error).Run()) return false;
  }
  std::sort(changes->begin(), changes->end(),
            [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
  return true;
}

}  // namespace zevo::preview
