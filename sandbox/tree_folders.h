// The tree's folders, opened without following links: the tree root may be a
// link, resolved once; below it, a link at any folder the sandbox uses is
// refused, so that nothing it creates, mounts or binds lands outside the tree.
// (Each folder is opened one component at a time with O_NOFOLLOW rather than
// with openat2, which valgrind does not know.)
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace zevo::sandbox {

// The tree as the sandbox holds it: its folder open, and the absolute path
// that folder had when it was opened (for messages).
struct TreeRoot {
  base::UniqueFd folder;  // O_PATH descriptor of the tree root
  std::string path;
};

// Resolves `dir` (relative to the current folder; it may be a link) once and
// opens it. Refuses what cannot serve as a tree: a missing folder, /, a
// folder under one of the machine's folders the sandbox mounts over.
bool OpenTreeRoot(const std::string& dir, TreeRoot* root, std::string* error);

// Opens the tree root again, in the mount namespace the process has entered
// since OpenTreeRoot (a mount of another namespace can be neither an
// overlay's layer nor a bind's source): by its resolved path, following no
// link, and only when it is still the same folder.
bool ReopenTreeRoot(TreeRoot* root, std::string* error);

// Opens the folder `relative` ("etc/samba") beneath the tree root, creating
// missing folders on the way. Every component is opened without following
// links and must be a folder; a link is refused with a message naming it.
// Returns an O_PATH descriptor, or an invalid one with *error.
base::UniqueFd OpenTreeFolder(const TreeRoot& root, const std::string& relative, std::string* error);

// Opens the absolute path `path` ("/etc/samba", as the sandbox shows it) for
// use as a mount point, following no link. Invalid with *error otherwise.
base::UniqueFd OpenMountPoint(const std::string& path, std::string* error);

// "/proc/self/fd/N": the path through which mount(2) reaches an opened
// folder without looking its name up again.
std::string DescriptorPath(int fd);

}  // namespace zevo::sandbox
