/*
 * Opens the tree's folders and the mount points as descriptors, so that later work can rest on the
 * folder that was opened and not on a path that may change. OpenTreeRoot comes first and fills the
 * TreeRoot that ReopenTreeRoot and OpenTreeFolder take. Links in the path given for the root are
 * followed once; after that every open goes through OpenAt2 with links refused.
 */
#include "tree_folders.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sandbox_layers.h"

namespace zevo::sandbox {
namespace {

// glibc 2.36 has no wrapper for openat2.
int OpenAt2(int dirFd, const char* path, unsigned long long resolve) {
  // Zeroed because openat2 rejects a nonzero mode when nothing is to be created.
  open_how how{};
  // O_PATH gives a handle on the folder's place only, usable as a base for further opens but not
  // for reading its entries.
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

bool IsWithin(const std::string& path, const std::string& folder) {
  // The slash is part of the comparison: "/etc/samba" is within "/etc", while "/etcetera" is not,
  // as its first five characters are "/etce" and not "/etc/".
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::string Describe(const std::string& path, int error) {
  if (error == ELOOP) {
    return path + " is a symbolic link; the sandbox follows no link inside the tree";
  }
  if (error == ENOTDIR) return path + " is not a folder";
  return "cannot open " + path + ": " + std::strerror(error);
}

}  // namespace

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool OpenTreeRoot(const std::string& dir, TreeRoot* root, std::string* error) {
  if (dir.empty()) {
    *error = "the tree folder is empty";
    return false;
  }
  UniqueFd folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) {
    *error = "the tree folder " + dir + " does not exist or is not a folder";
    return false;
  }
  // The folder's own path, from the descriptor: what was opened, whatever
  // link led to it.
  char resolved[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length =
      readlink(DescriptorPath(folder.Get()).c_str(), resolved, sizeof resolved - 1);
  if (length <= 0) {
    *error = "cannot find the path of the tree folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  const std::string path(resolved, static_cast<size_t>(length));
  if (path == "/") {
    *error = "the tree folder must not be /";
    return false;
  }
  for (const char* const* layer = kLayers; *layer != nullptr; ++layer) {
    if (IsWithin(path, *layer)) {
      *error = "the tree folder " + path + " lies under " + *layer +
               ", which the sandbox mounts over; use a folder such as /tmp/tree";
      return false;
    }
  }
  root->folder = std::move(folder);
  root->path = path;
  return true;
}

// Swaps the handle for one opened anew by path, but only if device and inode show the same folder.
// A different folder put at that path in the meantime fails the check, and `root` keeps its old
// handle.
bool ReopenTreeRoot(TreeRoot* root, std::string* error) {
  UniqueFd folder(OpenAt2(AT_FDCWD, root->path.c_str(), RESOLVE_NO_SYMLINKS));
  struct stat before {};
  struct stat now {};
  if (!folder.Valid() || fstat(folder.Get(), &now) != 0 ||
      fstat(root->folder.Get(), &before) != 0 || now.st_dev != before.st_dev ||
      now.st_ino != before.st_ino) {
    *error = "the tree folder " + root->path + " changed while the sandbox was being made";
    return false;
  }
  root->folder = std::move(folder);
  return true;
}

// Walks `relative` one name at a time, creating what is missing: "/etc/samba" gives "", "etc" and
// "samba", and the empty name is skipped.
UniqueFd OpenTreeFolder(const TreeRoot& root, const std::string& relative, std::string* error) {
  // A duplicate, because `parent` is replaced at each step while `root` must keep its own
  // descriptor.
  UniqueFd parent(fcntl(root.folder.Get(), F_DUPFD_CLOEXEC, 0));
  std::string reached = root.path;
  size_t start = 0;
  while (parent.Valid() && start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    reached += "/" + name;
    // mkdirat never follows a link in the last component: an existing link
    // gives EEXIST and is refused below.
    if (mkdirat(parent.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create " + reached + ": " + std::strerror(errno);
      return UniqueFd();
    }
    // Opened relative to the parent just checked, so a path swapped higher up has no effect.
    // RESOLVE_BENEATH also refuses "..", which mkdirat lets through as EEXIST.
    UniqueFd child(OpenAt2(parent.Get(), name.c_str(), RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH));
    if (!child.Valid()) {
      *error = Describe(reached, errno);
      return UniqueFd();
    }
    parent = std::move(child);
  }
  // Reached with an invalid parent only when the duplicate at the top failed; failures inside the
  // loop have already returned.
  if (!parent.Valid() && error->empty()) *error = "cannot open " + root.path;
  return parent;
}

// Unlike OpenTreeFolder it creates nothing: the mount point must exist, with no link anywhere in
// its path.
UniqueFd OpenMountPoint(const std::string& path, std::string* error) {
  UniqueFd folder(OpenAt2(AT_FDCWD, path.c_str(), RESOLVE_NO_SYMLINKS));
  if (!folder.Valid()) *error = Describe(path, errno) + " (in the sandbox)";
  return folder;
}

}  // namespace zevo::sandbox
