/*
 * Turns tree paths into O_PATH descriptors, so that a folder swapped for a link after it was
 * opened does not change what a descriptor refers to. WalkFolders does the stepping for tree
 * folders, mount points and the reopened root; the callers differ in the start folder and in
 * whether missing folders are made. OpenTreeRoot comes first and fills the TreeRoot,
 * ReopenTreeRoot renews its descriptor after a change of mount namespace, and OpenTreeFolder then
 * starts from it.
 */
#include "sandbox/tree_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/errno_text.h"
#include "sandbox/sandbox_layers.h"

namespace zevo::sandbox {
namespace {

// The slash keeps whole components apart: for folder "/etc", "/etc" and "/etc/x" match, but
// "/etcetera" does not, as its first five characters are "/etce" and not "/etc/".
bool IsWithin(const std::string& path, const std::string& folder) {
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Why `name` in `parent` (shown as `shown`) could not be opened as a folder.
std::string Describe(int parent, const std::string& name, const std::string& shown, int error) {
  struct stat status {};
  // The failed open gives the same ENOTDIR for a link and for a plain file, so the entry itself is
  // looked at to tell them apart; otherwise the open's errno is reported.
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      return shown + " is a symbolic link; the sandbox follows no link inside the tree";
    }
    if (!S_ISDIR(status.st_mode)) return shown + " is not a folder";
  }
  return base::SystemError("cannot open " + shown, error);
}

// Opens `relative` below `start` one component at a time, each with
// O_NOFOLLOW, so that no link on the way is followed; with `create`, makes
// missing folders. `shown` is how messages name `start`.
base::UniqueFd WalkFolders(int start, const std::string& relative, std::string shown, bool create,
                     std::string* error) {
  // Stepping down replaces `parent`, so the walk starts on a duplicate and the caller keeps
  // `start`. An empty `relative` returns this duplicate.
  base::UniqueFd parent(fcntl(start, F_DUPFD_CLOEXEC, 0));
  if (!parent.Valid()) {
    *error = base::SystemError("cannot open " + shown);
    return parent;
  }
  size_t begin = 0;
  while (begin < relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(begin, end - begin);
    begin = end + 1;
    // "/etc/samba" splits into "", "etc" and "samba"; skipping the empty part lets an absolute
    // path be walked from an open "/".
    if (name.empty()) continue;
    shown += (shown.empty() || shown.back() != '/' ? "/" : "") + name;
    // mkdirat never follows a link in the last component: an existing link
    // gives EEXIST and is refused below.
    if (create && mkdirat(parent.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = base::SystemError("cannot create " + shown);
      return base::UniqueFd();
    }
    // O_DIRECTORY is needed beside O_NOFOLLOW: with O_PATH alone, the open would succeed on a link
    // and return the link itself.
    base::UniqueFd child(
        openat(parent.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.Valid()) {
      *error = Describe(parent.Get(), name, shown, errno);
      return base::UniqueFd();
    }
    parent = std::move(child);
  }
  return parent;
}

base::UniqueFd OpenAbsolute(const std::string& path, std::string* error) {
  const base::UniqueFd top(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return WalkFolders(top.Get(), path, "/", false, error);
}

}  // namespace

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool OpenTreeRoot(const std::string& dir, TreeRoot* root, std::string* error) {
  if (dir.empty()) {
    *error = "the tree folder is empty";
    return false;
  }
  base::UniqueFd folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) {
    *error = "the tree folder " + dir + " does not exist or is not a folder";
    return false;
  }
  // The folder's own path, from the descriptor: what was opened, whatever
  // link led to it.
  char resolved[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t length =
      readlink(DescriptorPath(folder.Get()).c_str(), resolved, sizeof resolved - 1);
  if (length <= 0) {
    *error = base::SystemError("cannot find the path of the tree folder " + dir);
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
  // `*root` is written only after every check has passed; a refused folder leaves it as it was.
  root->folder = std::move(folder);
  root->path = path;
  return true;
}

bool ReopenTreeRoot(TreeRoot* root, std::string* error) {
  std::string ignored;
  // The stored path had its links resolved already, so a link met now means a change. The walk's
  // own message is dropped for the one below, which covers a missing folder as well as a different
  // one.
  base::UniqueFd folder = OpenAbsolute(root->path, &ignored);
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

base::UniqueFd OpenTreeFolder(const TreeRoot& root, const std::string& relative, std::string* error) {
  return WalkFolders(root.folder.Get(), relative, root.path, true, error);
}

// Creates nothing: MountTree has made the folder in the tree before the overlays go on, and it
// shows through them.
base::UniqueFd OpenMountPoint(const std::string& path, std::string* error) {
  base::UniqueFd folder = OpenAbsolute(path, error);
  if (!folder.Valid()) *error += " (in the sandbox)";
  return folder;
}

}  // namespace zevo::sandbox
