/*
 * Decides whether a process sees the tree by comparing device and inode of each own folder, as
 * that process resolves it, with the same folder in the tree; they match where the bind mounts are
 * in place.
 */
#include "sandbox/tree_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "sandbox/sandbox_layers.h"

namespace zevo::sandbox {

bool ShowsTree(pid_t pid, const TreeRoot& root) {
  // /proc/PID/root resolves a path as that process does, in its namespace.
  const std::string view = pid == 0 ? "" : "/proc/" + std::to_string(pid) + "/root";
  for (const char* const* folder = kOwnFolders; *folder != nullptr; ++folder) {
    struct stat seen {};
    struct stat inTree {};
    // One mismatch or failed lookup is enough for false, as when the process has ended.
    if (stat((view + *folder).c_str(), &seen) != 0 ||
        fstatat(root.folder.Get(), *folder + 1, &inTree, AT_SYMLINK_NOFOLLOW) != 0 ||
        seen.st_dev != inTree.st_dev || seen.st_ino != inTree.st_ino) {
      return false;
    }
  }
  return true;
}

}  // namespace zevo::sandbox
