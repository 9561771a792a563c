// The sandbox: an appliance tree DIR mounted over the appliance's fixed
// paths in a private mount namespace, so that code using /etc/samba,
// /etc/zevoinfo.conf, /etc/passwd, /etc/shadow, /usr/zevo, /var/lib/samba,
// /run/samba, /var/cache/samba, /var/log/samba, /var/lib/zevo and
// /var/log/zevo works on DIR and nothing outside DIR changes.
//
// /etc, /usr, /var and /run each get an overlay whose upper layer is
// DIR/<folder>: the machine's files show through unchanged and every write
// lands in DIR. The appliance's own folders are then bind-mounted from DIR on
// top, so that none of the machine's files in them show through.
//
// Needs root, or unprivileged user namespaces (the calling user then appears
// as root inside the namespace). The namespace belongs to the calling thread
// and is inherited by processes it starts; call it before starting threads.
#pragma once

#include <string>

namespace zevo::sandbox {

// Mounts the tree at `dir`. The first call also moves the process into a
// private mount namespace. `dir` must be an existing folder outside /etc,
// /usr, /var and /run; a relative path is taken from the current folder.
// Folders the mounts need are created in `dir` when missing. On failure
// nothing stays mounted and `*error` says why.
bool Mount(const std::string& dir, std::string* error);

// Detaches every mount of the last Mount, in reverse order. True when there
// was nothing to detach or every mount came off.
bool Unmount(std::string* error = nullptr);

// The absolute path of the mounted tree, or "" when none is mounted.
const std::string& MountedRoot();

}  // namespace zevo::sandbox
