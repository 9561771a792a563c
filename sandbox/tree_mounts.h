// Mounting a tree over the appliance's paths, in the calling process's
// (already private) mount namespace.
#pragma once

#include <string>
#include <vector>

#include "sandbox/tree_folders.h"

namespace zevo::sandbox {

// Mounts the overlays and then the binds of sandbox_layers.h, every folder of
// the tree reached through a descriptor opened without following links.
// Appends each mount point to *mounted as it is made; on failure stops and
// says why (the caller detaches what was mounted).
bool MountTree(const TreeRoot& root, std::vector<std::string>* mounted, std::string* error);

// Detaches the mount points, last first. True when every one came off.
bool DetachAll(std::vector<std::string>* mounted, std::string* error);

}  // namespace zevo::sandbox
