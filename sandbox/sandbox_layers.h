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

// In a user namespace the kernel keeps a layer's inherited submounts over
// what lies beneath them, and overlayfs refuses such a layer. These layers
// then become the tree's folder alone (a bind, as a rootless container gets
// a /run of its own): nothing of the machine's is needed there. Any other
// layer with a mount beneath it is refused, naming that mount.
inline constexpr const char* kTreeOnlyUnderSubmounts[] = {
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
