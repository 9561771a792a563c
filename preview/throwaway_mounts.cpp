#include "preview/throwaway_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/errno_text.h"
#include "sandbox/sandbox_layers.h"
#include "sandbox/sandbox_namespace.h"

namespace zevo::preview {
namespace {

// Every folder a call may write, as the sandbox mounts them: the machine's
// top folders that hold the appliance's paths (its files of /etc, the event
// and service logs, ...), then the appliance's own folders, which the
// sandbox mounts separately and an overlay of their parent would not show.
// Outer folders come first.
constexpr const char* const* kOverlaidFolders[] = {sandbox::kLayers, sandbox::kOwnFolders};

// Paths into a descriptor, for the overlay's options: the tmpfs has no path
// of its own and the original folders are hidden once overlaid.
std::string FdPath(int fd, const std::string& below = std::string()) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return below.empty() ? path : path + "/" + below;
}

// A mount namespace of the preview's own. Under the sandbox that namespace
// is already private to this process, but it may be the tree's own one,
// shared with other processes: a new one keeps the overlays out of it.
bool EnterOwnNamespace(std::string* error) {
  if (sandbox::CurrentNamespaceKind() == sandbox::NamespaceKind::kNone) {
    return sandbox::EnterPrivateNamespace(error);
  }
  if (unshare(CLONE_NEWNS) != 0) {
    *error = base::SystemError("cannot enter a mount namespace of the preview's own");
    return false;
  }
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
    *error = base::SystemError("cannot make the preview's mounts private");
    return false;
  }
  return true;
}

// A tmpfs mounted nowhere, reachable through the descriptor only.
base::UniqueFd MountDetachedTmpfs(std::string* error) {
  const base::UniqueFd context(fsopen("tmpfs", FSOPEN_CLOEXEC));
  if (!context.Valid()) {
    *error = base::SystemError("cannot open a tmpfs");
    return base::UniqueFd();
  }
  base::UniqueFd mounted;
  if (fsconfig(context.Get(), FSCONFIG_SET_STRING, "mode", "0700", 0) == 0 &&
      fsconfig(context.Get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0) {
    mounted.Reset(fsmount(context.Get(), FSMOUNT_CLOEXEC, 0));
  }
  if (!mounted.Valid()) *error = base::SystemError("cannot mount a tmpfs");
  return mounted;
}

bool IsFolder(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool ThrowAwayMounts::Enter(std::string* error) {
  if (!EnterOwnNamespace(error)) return false;
  tmpfsFd_ = MountDetachedTmpfs(error);
  if (!tmpfsFd_.Valid()) return false;

  // Every original is opened before the first overlay hides any of them.
  // A folder the machine lacks needs no overlay of its own: its parent's
  // overlay takes whatever the call writes there.
  for (const char* const* list : kOverlaidFolders) {
    for (const char* const* path = list; *path != nullptr; ++path) {
      if (!IsFolder(*path)) continue;
      OverlaidFolder folder;
      folder.mountPoint = *path;
      folder.originalFd.Reset(open(*path, O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder.originalFd.Valid()) {
        *error = base::SystemError(std::string("cannot open ") + *path);
        return false;
      }
      folders_.push_back(std::move(folder));
    }
  }

  const bool userNamespace =
      sandbox::CurrentNamespaceKind() == sandbox::NamespaceKind::kUser;
  for (size_t index = 0; index < folders_.size(); ++index) {
    OverlaidFolder& folder = folders_[index];
    const std::string upper = "upper" + std::to_string(index);
    const std::string work = "work" + std::to_string(index);
    if (mkdirat(tmpfsFd_.Get(), upper.c_str(), 0755) != 0 ||
        mkdirat(tmpfsFd_.Get(), work.c_str(), 0700) != 0) {
      *error = base::SystemError("cannot make the preview's layers on its tmpfs");
      return false;
    }
    std::string options = "lowerdir=" + FdPath(folder.originalFd.Get()) +
                          ",upperdir=" + FdPath(tmpfsFd_.Get(), upper) +
                          ",workdir=" + FdPath(tmpfsFd_.Get(), work) + ",index=off" +
                          // Every change then lies whole in the upper layer,
                          // where file_changes.h reads it: a copied-up file
                          // with all its bytes, a renamed folder as a new one.
                          ",metacopy=off,redirect_dir=off";
    // Overlayfs refuses trusted.* attributes in a user namespace.
    if (userNamespace) options += ",userxattr";
    if (mount("overlay", folder.mountPoint.c_str(), "overlay", 0, options.c_str()) != 0) {
      *error = base::SystemError("cannot mount the preview's overlay on " + folder.mountPoint);
      return false;
    }
    folder.upperFd.Reset(openat(tmpfsFd_.Get(), upper.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.upperFd.Valid()) {
      *error = base::SystemError("cannot open the preview's layer of " + folder.mountPoint);
      return false;
    }
  }
  return true;
}

}  // namespace zevo::preview
