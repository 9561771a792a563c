// Whether a process sees the tree mounted: each of the appliance's own
// folders, as that process resolves it, is the tree's folder itself. This
// tells the tree's namespace apart from any other, even one that took over a
// dead namespace's number (the kernel reuses them) or the pid of a dead holder.
#pragma once

#include <sys/types.h>

#include "sandbox/tree_folders.h"

namespace zevo::sandbox {

// `pid` 0: the calling process.
bool ShowsTree(pid_t pid, const TreeRoot& root);

}  // namespace zevo::sandbox
