/*
 * Reads a folder tree into a map of path to kind, content and mode, names the differences between
 * two such maps, and puts a tree back to an earlier one. Reading goes through the given root,
 * while restoring writes to the absolute paths, and so refuses unless the tree is mounted there. A
 * restore first removes what was added and then rewrites the entries that differ. Links are
 * recorded and recreated as links and not followed. Failed system calls reach the caller as text
 * made from errno.
 */
#include "tests/tree_checks/tree_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zevo::reliability {
namespace {

namespace fs = std::filesystem;

// Compared with the whole relative path, so only a folder of this name directly under the root is
// left out.
constexpr char kSandboxFolder[] = ".sandbox";

bool ReadFileBytes(const std::string& path, std::string* content) {
  content->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The size only saves reallocations. The loop reads until end of file, so a file that grows or
  // reports size 0 is still read in full.
  if (fstat(fd, &info) == 0) content->reserve(static_cast<size_t>(info.st_size));
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      // A read broken off by a signal is tried again and not taken for a failure.
      if (errno == EINTR) continue;
      (void)close(fd);
      return false;
    }
    content->append(chunk, static_cast<size_t>(got));
  }
  (void)close(fd);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& content, mode_t mode) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link, so the content cannot
  // land in the link's target. An existing file is emptied and refilled in place.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      (void)close(fd);
      return false;
    }
    // write may take fewer bytes than asked, so the next round goes on from where this one
    // stopped.
    data += written;
    left -= static_cast<size_t>(written);
  }
  // The mode given to open is cut by the umask and ignored for an existing file: 0666 under umask
  // 022 would end as 0644. fchmod sets it exactly. A write error may only show at close, so its
  // result counts too.
  return fchmod(fd, mode) == 0 && close(fd) == 0;
}

// An entry that vanished before lstat comes back as kOther with no content and mode 0.
TreeEntry ReadEntry(const std::string& path) {
  TreeEntry entry;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return entry;
  // Keeps the setuid, setgid and sticky bits besides the nine permission bits, so losing one of
  // them counts as a change.
  entry.mode = info.st_mode & 07777;
  if (S_ISREG(info.st_mode)) {
    entry.kind = TreeEntry::Kind::kFile;
    if (!ReadFileBytes(path, &entry.content)) entry.kind = TreeEntry::Kind::kOther;
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = TreeEntry::Kind::kFolder;
  } else if (S_ISLNK(info.st_mode)) {
    entry.kind = TreeEntry::Kind::kLink;
    std::error_code ec;
    entry.content = fs::read_symlink(path, ec).string();
    entry.mode = 0;  // a link's own bits mean nothing
  }
  return entry;
}

// Returns false so that callers can write "call succeeded || Fail(...)". It reads errno, so
// nothing that may change errno should come between the failed call and this one.
bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

// Makes the appliance path `path` hold `entry`.
bool PutBack(const std::string& path, const TreeEntry& entry, std::string* error) {
  std::error_code ec;
  switch (entry.kind) {
    case TreeEntry::Kind::kFolder:
      // symlink_status does not follow links, so a link to a folder is replaced by a real one. The
      // result of the removal is not looked at: if something is still there, mkdir fails and
      // reports it.
      if (!fs::is_directory(fs::symlink_status(path, ec))) {
        fs::remove_all(path, ec);
        if (mkdir(path.c_str(), entry.mode) != 0) return Fail(error, "cannot create " + path);
      }
      // Needed after mkdir as well, whose mode is cut by the umask, and for a folder that stayed
      // but changed its mode.
      return chmod(path.c_str(), entry.mode) == 0 || Fail(error, "cannot chmod " + path);
    case TreeEntry::Kind::kFile:
      if (!fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
      return WriteFileBytes(path, entry.content, entry.mode) || Fail(error, "cannot write " + path);
    case TreeEntry::Kind::kLink:
      // symlink does not replace what exists, so even an old link has to go first.
      fs::remove_all(path, ec);
      return symlink(entry.content.c_str(), path.c_str()) == 0 ||
             Fail(error, "cannot link " + path);
    case TreeEntry::Kind::kOther:
      break;
  }
  *error = path + " is neither a file, a folder nor a link";
  return false;
}

// The sandbox bind-mounts the tree's etc/samba over /etc/samba: when both
// are the same folder, the appliance paths lead into this tree and not to
// the machine's own files.
bool TreeIsMounted(const std::string& root) {
  struct stat tree {};
  struct stat appliance {};
  // An inode number is unique only within its device, so both must agree. If either folder cannot
  // be examined, the tree counts as not mounted.
  return stat((root + "/etc/samba").c_str(), &tree) == 0 &&
         stat("/etc/samba", &appliance) == 0 && tree.st_dev == appliance.st_dev &&
         tree.st_ino == appliance.st_ino;
}

}  // namespace

// root must have no trailing slash, as one more character is cut off after it: "/t" turns
// "/t/etc/shadow" into "etc/shadow", while "/t/" would leave "tc/shadow". An error ends the walk
// without a report, and the map then holds what was read so far.
TreeSnapshot ReadTree(const std::string& root) {
  TreeSnapshot tree;
  std::error_code ec;
  fs::recursive_directory_iterator walk(root, ec), end;
  for (; !ec && walk != end; walk.increment(ec)) {
    // The walk's paths all begin with root and "/".
    const std::string relative = walk->path().string().substr(root.size() + 1);
    if (relative == kSandboxFolder) {
      // Skipping the folder's own entry is not enough: without this the walk would go into it and
      // record what it holds.
      walk.disable_recursion_pending();
      continue;
    }
    tree[relative] = ReadEntry(walk->path().string());
  }
  return tree;
}

std::vector<std::string> TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<std::string> differences;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      differences.push_back(path + " removed");
    } else if (now->second.kind != entry.kind || now->second.content != entry.content) {
      differences.push_back(path + " changed");
    } else if (now->second.mode != entry.mode) {
      differences.push_back(path + " changed its mode");
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) differences.push_back(path + " added");
  }
  return differences;
}

bool RestoreTree(const TreeSnapshot& pristine, const std::string& root, std::string* error) {
  return RestoreTree(pristine, root, ReadTree(root), error);
}

// What to remove and what to rewrite is decided from now alone, so it must match the disk: a
// change made after it was read would be missed.
bool RestoreTree(const TreeSnapshot& pristine, const std::string& root, const TreeSnapshot& now,
                 std::string* error) {
  if (!TreeIsMounted(root)) {
    *error = root + " is not the mounted tree: refusing to write to the machine's own files";
    return false;
  }
  // Added entries go first, deepest first, so a folder is empty when it goes.
  for (auto added = now.rbegin(); added != now.rend(); ++added) {
    if (pristine.count(added->first) != 0) continue;
    std::error_code ec;
    // A path that is already gone is no error for remove_all.
    fs::remove_all("/" + added->first, ec);
    if (ec) {
      *error = "cannot remove /" + added->first + ": " + ec.message();
      return false;
    }
  }
  // Folders come before what they hold in the map's order.
  for (const auto& [path, entry] : pristine) {
    const auto current = now.find(path);
    // If a folder was replaced by a file, what it held is missing from now, so those entries are
    // written again once the folder is back.
    if (current != now.end() && current->second == entry) continue;
    if (!PutBack("/" + path, entry, error)) return false;
  }
  return true;
}

}  // namespace zevo::reliability
