// The holder of a tree's namespace: a small detached process that stays in
// the tree's mount namespace (and user namespace, when unprivileged) so that
// later calls on the tree can join it, and ends once nothing else uses it.
#pragma once

#include <string>

#include "sandbox/tree_folders.h"

namespace zevo::sandbox {

// The namespaces of a holder that died while processes stayed inside.
struct OrphanedNamespace {
  int user = -1;   // /proc/PID/ns/user of a process left inside
  int mount = -1;  // its /proc/PID/ns/mnt
};

// Starts a holder for the tree, with the tree's lock `lockFd` held by the
// caller. The holder keeps that lock too until its record is written, so a
// caller killed in between lets no second holder start. The holder mounts the tree in a private namespace of its own or, given
// `orphan`, takes that namespace over; it then writes the holder record.
// The holder reopens `root` in its own namespace; the caller's stays as it is.
// Returns once the record is written, or with the holder's own message in
// *error when it could not be. Call before starting threads: it forks.
bool StartHolder(TreeRoot* root, int sandboxFolder, int lockFd,
                 const OrphanedNamespace* orphan, std::string* error);

}  // namespace zevo::sandbox
