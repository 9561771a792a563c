#include "sandbox/sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/errno_text.h"
#include "sandbox/holder.h"
#include "sandbox/namespace_users.h"
#include "sandbox/sandbox_layers.h"
#include "sandbox/sandbox_namespace.h"
#include "sandbox/tree_folders.h"
#include "sandbox/tree_mounts.h"
#include "sandbox/tree_record.h"
#include "sandbox/tree_view.h"

namespace zevo::sandbox {
namespace {

std::string gRoot;                  // the mounted tree, "" when none
std::vector<std::string> gMounted;  // MountInProcess: mount points, in mounting order
base::UniqueFd gOrigin;                   // Mount: the mount namespace the process came from

// The tree's lock, taken with the tree's own folder checked for links.
struct LockedTree {
  TreeRoot root;
  base::UniqueFd sandboxFolder;
  base::UniqueFd lock;
};

bool LockTheTree(const std::string& dir, LockedTree* tree, std::string* error) {
  if (!gRoot.empty()) {
    *error = "the tree " + gRoot + " is still mounted";
    return false;
  }
  if (!OpenTreeRoot(dir, &tree->root, error)) return false;
  tree->sandboxFolder = OpenTreeFolder(tree->root, kSandboxFolder, error);
  if (!tree->sandboxFolder.Valid()) return false;
  tree->lock = LockTree(tree->sandboxFolder.Get(), error);
  return tree->lock.Valid();
}

// The record of a holder that lives, in the namespace the record names,
// and sees the tree there.
bool FindLiveHolder(const LockedTree& tree, HolderRecord* record) {
  return ReadHolderRecord(tree.sandboxFolder.Get(), record) &&
         OpenNamespace(record->pid, "mnt", &record->mountNamespace).Valid() &&
         ShowsTree(record->pid, tree.root);
}

// A new holder: in the namespace a dead holder left behind while processes
// stay inside it (daemons, say), else in a new one.
bool StartNewHolder(LockedTree* tree, std::string* error) {
  HolderRecord dead;
  pid_t survivor = ReadHolderRecord(tree->sandboxFolder.Get(), &dead)
                       ? FindProcessIn(dead.mountNamespace)
                       : 0;
  // The number of a dead namespace may have gone to another one since.
  if (survivor > 0 && !ShowsTree(survivor, tree->root)) survivor = 0;
  const base::UniqueFd user = survivor > 0 ? OpenNamespace(survivor, "user") : base::UniqueFd();
  const base::UniqueFd mount =
      survivor > 0 ? OpenNamespace(survivor, "mnt", &dead.mountNamespace) : base::UniqueFd();
  const OrphanedNamespace orphan{user.Get(), mount.Get()};
  const bool adopt = user.Valid() && mount.Valid();
  return StartHolder(&tree->root, tree->sandboxFolder.Get(), tree->lock.Get(),
                     adopt ? &orphan : nullptr, error);
}

bool EnterHolderNamespace(const HolderRecord& holder, std::string* error) {
  NamespaceId own;
  if (NamespaceOf(0, "mnt", &own) && own == holder.mountNamespace) return true;  // inside already
  const base::UniqueFd user = OpenNamespace(holder.pid, "user");
  const base::UniqueFd mount = OpenNamespace(holder.pid, "mnt", &holder.mountNamespace);
  base::UniqueFd origin(open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC));
  if (!user.Valid() || !mount.Valid()) {
    *error = base::SystemError("cannot open the namespaces of the sandbox's holder " + std::to_string(holder.pid));
    return false;
  }
  // Entering a mount namespace moves the process to its root folder.
  char folder[PATH_MAX];
  const bool hasFolder = getcwd(folder, sizeof folder) != nullptr;
  if (!JoinNamespaces(user.Get(), mount.Get(), error)) {
    *error += " (holder " + std::to_string(holder.pid) + ")";
    return false;
  }
  if (hasFolder) (void)chdir(folder);  // gone from the sandbox's view: stay at /
  gOrigin = std::move(origin);
  return true;
}

// Joins the holder, then makes sure of what the process now sees: nothing
// may run on the machine's own folders, or another tree's, by mistake.
bool JoinHolder(const HolderRecord& holder, const TreeRoot& root, std::string* error) {
  if (!EnterHolderNamespace(holder, error)) return false;
  if (!ShowsTree(0, root)) {
    *error = "the namespace of holder " + std::to_string(holder.pid) + " does not show the tree";
    if (gOrigin.Valid()) (void)setns(gOrigin.Get(), CLONE_NEWNS);  // back, where root may
    gOrigin.Reset();
    return false;
  }
  return true;
}

}  // namespace

const std::string& MountedRoot() { return gRoot; }

bool Mount(const std::string& dir, std::string* error) {
  LockedTree tree;
  if (!LockTheTree(dir, &tree, error)) return false;
  HolderRecord holder;
  if (!FindLiveHolder(tree, &holder)) {
    if (!StartNewHolder(&tree, error)) return false;
    if (!FindLiveHolder(tree, &holder)) {
      *error = "the sandbox's holder left no record of itself";
      return false;
    }
  }
  if (!JoinHolder(holder, tree.root, error)) return false;
  gRoot = tree.root.path;
  return true;
}

bool MountInProcess(const std::string& dir, std::string* error) {
  LockedTree tree;
  if (!LockTheTree(dir, &tree, error)) return false;
  HolderRecord holder;
  if (FindLiveHolder(tree, &holder)) {
    *error = "the tree " + tree.root.path + " is mounted by the sandbox of process " +
             std::to_string(holder.pid);
    return false;
  }
  if (!EnterPrivateNamespace(error) || !ReopenTreeRoot(&tree.root, error)) return false;
  if (!MountTree(tree.root, &gMounted, error)) {
    (void)DetachAll(&gMounted, nullptr);
    return false;
  }
  gRoot = tree.root.path;
  return true;
}

bool Unmount(std::string* error) {
  bool ok = DetachAll(&gMounted, error);
  if (gOrigin.Valid() && setns(gOrigin.Get(), CLONE_NEWNS) != 0 && ok) {
    ok = false;
    if (error != nullptr) {
      *error = base::SystemError("cannot leave the sandbox's namespace");
    }
  }
  gOrigin.Reset();
  gRoot.clear();
  return ok;
}

}  // namespace zevo::sandbox
