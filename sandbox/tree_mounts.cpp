#include "sandbox/tree_mounts.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"
#include "sandbox/mounts_below.h"
#include "sandbox/sandbox_layers.h"
#include "sandbox/sandbox_namespace.h"

namespace zevo::sandbox {
namespace {

// Overlayfs takes its folders by path: through /proc/self/fd they are the
// folders already opened, whatever has been renamed or linked since.
// *mountErrno: mount(2)'s errno when the mount itself failed, else 0.
bool MountOverlay(const TreeRoot& root, const char* layer, std::vector<std::string>* mounted,
                  int* mountErrno, std::string* error) {
  *mountErrno = 0;
  const base::UniqueFd upper = OpenTreeFolder(root, layer + 1, error);
  const base::UniqueFd work = upper.Valid()
                            ? OpenTreeFolder(root, std::string(kWorkFolder) + layer, error)
                            : base::UniqueFd();
  if (!work.Valid()) return false;
  std::string options = std::string("lowerdir=") + layer + ",upperdir=" +
                        DescriptorPath(upper.Get()) + ",workdir=" + DescriptorPath(work.Get());
  // No index: a tree's upper folders may have been used by an earlier
  // overlay, and the index would tie them to it.
  options += ",index=off";
  if (CurrentNamespaceKind() == NamespaceKind::kUser) {
    // Overlayfs refuses trusted.* attributes in a user namespace.
    options += ",userxattr";
  }
  if (mount("overlay", layer, "overlay", 0, options.c_str()) != 0) {
    *mountErrno = errno;
    *error = base::SystemError(std::string("cannot mount an overlay of ") + root.path + layer + " on " + layer);
    return false;
  }
  mounted->emplace_back(layer);
  return true;
}

bool BindTreeFolder(const TreeRoot& root, const char* folder, std::vector<std::string>* mounted,
                    std::string* error) {
  const base::UniqueFd source = OpenTreeFolder(root, folder + 1, error);
  const base::UniqueFd target = source.Valid() ? OpenMountPoint(folder, error) : base::UniqueFd();
  if (!target.Valid()) return false;
  if (mount(DescriptorPath(source.Get()).c_str(), DescriptorPath(target.Get()).c_str(), "none",
            MS_BIND, nullptr) != 0) {
    *error = base::SystemError("cannot bind-mount " + root.path + folder + " on " + folder);
    return false;
  }
  mounted->emplace_back(folder);
  return true;
}

bool IsTreeOnlyUnderSubmounts(const char* layer) {
  for (const char* const* only = kTreeOnlyUnderSubmounts; *only != nullptr; ++only) {
    if (std::strcmp(*only, layer) == 0) return true;
  }
  return false;
}

// An overlay; where the kernel refuses one because of a mount beneath the
// layer that this namespace may not see under (a user namespace's inherited
// submounts), the tree's folder alone or a refusal that names the mount.
bool MountLayer(const TreeRoot& root, const char* layer, std::vector<std::string>* mounted,
                std::string* error) {
  int mountErrno = 0;
  if (MountOverlay(root, layer, mounted, &mountErrno, error)) return true;
  if (mountErrno != EINVAL) return false;
  const std::string below = FirstMountBelow(layer);
  if (below.empty()) return false;
  if (IsTreeOnlyUnderSubmounts(layer)) return BindTreeFolder(root, layer, mounted, error);
  *error = std::string("cannot overlay ") + layer + ": " + below +
           " is a mount of its own, and the kernel lets a user namespace see nothing beneath"
           " such a mount (as root of the machine the sandbox works)";
  return false;
}

}  // namespace

bool MountTree(const TreeRoot& root, std::vector<std::string>* mounted, std::string* error) {
  // Every folder is checked before anything is mounted, so that a tree
  // holding a link is refused as a whole.
  for (const char* const* folder = kOwnFolders; *folder != nullptr; ++folder) {
    if (!OpenTreeFolder(root, *folder + 1, error).Valid()) return false;
  }
  for (const char* const* layer = kLayers; *layer != nullptr; ++layer) {
    if (!MountLayer(root, *layer, mounted, error)) return false;
  }
  for (const char* const* folder = kOwnFolders; *folder != nullptr; ++folder) {
    if (!BindTreeFolder(root, *folder, mounted, error)) return false;
  }
  return true;
}

bool DetachAll(std::vector<std::string>* mounted, std::string* error) {
  bool ok = true;
  for (auto point = mounted->rbegin(); point != mounted->rend(); ++point) {
    if (umount2(point->c_str(), MNT_DETACH) != 0 && ok) {
      ok = false;
      if (error != nullptr) *error = base::SystemError("cannot detach " + *point);
    }
  }
  mounted->clear();
  return ok;
}

}  // namespace zevo::sandbox
