// The sandbox: an appliance tree DIR mounted over the appliance's fixed
// paths in a private mount namespace, so that code using /etc/samba,
// /etc/zevoinfo.conf, /etc/zevo, /etc/passwd, /etc/shadow, /usr/zevo, /var/lib/samba,
// /run/samba, /var/cache/samba, /var/log/samba, /var/lib/zevo and
// /var/log/zevo works on DIR and nothing outside DIR changes.
//
// /etc, /usr, /var and /run each get an overlay whose upper layer is
// DIR/<folder>: the machine's files show through unchanged and every write
// lands in DIR. The appliance's own folders are then bind-mounted from DIR on
// top, so that none of the machine's files in them show through. No link
// inside DIR is followed: a tree holding one at a folder the sandbox uses is
// refused.
//
// A tree has at most one such namespace at a time, kept by a small holder
// process (holder.h) and shared by every process that mounts the tree, so
// that each sees every other's writes at once.
//
// Needs root, or unprivileged user namespaces (the calling user then appears
// as root inside the namespace). The namespace belongs to the calling process
// and is inherited by processes it starts; call before starting threads.
#pragma once

#include <string>

namespace zevo::sandbox {

// Moves the process into the tree's namespace: joins it when the tree is
// mounted already (by any process), else mounts the tree in a new one, kept
// until no process uses it any more. `dir` must be an existing folder outside
// /etc, /usr, /var and /run; a relative path is taken from the current
// folder, and the current folder is kept. Folders the mounts need are created
// in `dir` when missing. On failure `*error` says why; nothing is mounted
// for the process, but after a failed join it may stay in a namespace it
// cannot leave (a user namespace), so it should end rather than go on.
bool Mount(const std::string& dir, std::string* error);

// Mounts the tree in a private namespace of this process alone, as tests do
// on a fresh tree that no other process uses: later Mount calls of other
// processes do not join it. Refused while the tree's shared namespace
// exists. On failure nothing stays mounted.
bool MountInProcess(const std::string& dir, std::string* error);

// Leaves the tree: after MountInProcess detaches every mount, in reverse
// order; after Mount returns the process to the mount namespace it came from
// (possible for root only; the shared namespace stays for the others). True
// when there was nothing to leave or it was left.
bool Unmount(std::string* error = nullptr);

// The absolute path of the mounted tree, or "" when none is mounted.
const std::string& MountedRoot();

}  // namespace zevo::sandbox
