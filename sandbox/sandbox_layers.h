// What the sandbox mounts, as tables. A preview overlays the same folders,
// in the same order (preview/throwaway_mounts.cpp).
#pragma once

namespace zevo::sandbox {

// The machine's folders that get an overlay with the tree as upper layer.
// Every fixed path of the appliance lies in one of them.
inline constexpr const char* kLayers[] = {
    "/etc",
    "/usr",
    "/var",
    "/run",
    nullptr,
};

// The appliance's own folders: bind-mounted from the tree over the overlay so
// that the machine's files in them (a real /etc/samba, say) never show.
inline constexpr const char* kOwnFolders[] = {
    "/etc/samba",
    "/etc/zevo",  // the web server's own certificate: never the machine's
    "/usr/zevo",
    "/var/lib/samba",
    "/var/cache/samba",
    "/var/log/samba",
    "/run/samba",
    "/var/lib/zevo",
    "/var/log/zevo",
    nullptr,
};

// The sandbox's own folder in the tree: the lock, the holder's record and
// the overlays' work folders (overlayfs wants them on the tree's filesystem).
inline constexpr char kSandboxFolder[] = ".sandbox";
inline constexpr char kWorkFolder[] = ".sandbox/work";

}  // namespace zevo::sandbox
