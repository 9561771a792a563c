#include "sandbox.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "sandbox_namespace.h"

namespace zevo::sandbox {
namespace {

namespace fs = std::filesystem;

// The machine's folders that get an overlay with the tree as upper layer.
// Every fixed path of the appliance lies in one of them.
constexpr const char* kLayers[] = {
    "/etc",
    "/usr",
    "/var",
    "/run",
    nullptr,
};

// The appliance's own folders: bind-mounted from the tree over the overlay so
// that the machine's files in them (a real /etc/samba, say) never show.
constexpr const char* kOwnFolders[] = {
    "/etc/samba",
    "/usr/zevo",
    "/var/lib/samba",
    "/var/cache/samba",
    "/var/log/samba",
    "/run/samba",
    "/var/lib/zevo",
    "/var/log/zevo",
    nullptr,
};

// The overlays' work folders, on the tree's filesystem as overlayfs wants.
constexpr char kWorkFolder[] = "/.sandbox/work";

std::string gRoot;                  // the mounted tree, "" when none
std::vector<std::string> gMounted;  // mount points, in mounting order

bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Makes `dir` absolute and checks it can serve as a tree.
bool ResolveRoot(const std::string& dir, std::string* root, std::string* error) {
  if (dir.empty()) {
    *error = "the tree folder is empty";
    return false;
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(fs::absolute(dir, ec), ec);
  if (ec || !fs::is_directory(resolved, ec)) {
    *error = "the tree folder " + dir + " does not exist or is not a folder";
    return false;
  }
  for (const char* const* layer = kLayers; *layer != nullptr; ++layer) {
    if (IsWithin(resolved, *layer)) {
      *error = "the tree folder " + resolved.string() + " lies under " + *layer +
               ", which the sandbox mounts over; use a folder such as /tmp/tree";
      return false;
    }
  }
  if (resolved == "/") {
    *error = "the tree folder must not be /";
    return false;
  }
  // The path goes into overlayfs mount options, where these characters
  // separate or escape options.
  if (resolved.string().find_first_of(",:\\") != std::string::npos) {
    *error = "the tree folder " + resolved.string() + " must not contain ',', ':' or '\\'";
    return false;
  }
  *root = resolved.string();
  return true;
}

bool MakeFolder(const std::string& path, std::string* error) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) {
    *error = "cannot create " + path + ": " + ec.message();
    return false;
  }
  return true;
}

bool MakeTreeFolders(const std::string& root, std::string* error) {
  for (const char* const* layer = kLayers; *layer != nullptr; ++layer) {
    if (!MakeFolder(root + *layer, error) ||
        !MakeFolder(root + kWorkFolder + *layer, error)) {
      return false;
    }
  }
  for (const char* const* folder = kOwnFolders; *folder != nullptr; ++folder) {
    if (!MakeFolder(root + *folder, error)) return false;
  }
  return true;
}

bool MountOverlay(const std::string& root, const char* layer, std::string* error) {
  std::string options = std::string("lowerdir=") + layer + ",upperdir=" + root + layer +
                        ",workdir=" + root + kWorkFolder + layer;
  // Without the index, two namespaces may share one tree's upper layers.
  options += ",index=off";
  if (CurrentNamespaceKind() == NamespaceKind::kUser) {
    // Overlayfs refuses trusted.* attributes in a user namespace.
    options += ",userxattr";
  }
  if (mount("overlay", layer, "overlay", 0, options.c_str()) != 0) {
    *error = std::string("cannot mount an overlay on ") + layer + " (" + options +
             "): " + std::strerror(errno);
    return false;
  }
  gMounted.emplace_back(layer);
  return true;
}

bool BindOwnFolder(const std::string& root, const char* folder, std::string* error) {
  const std::string source = root + folder;
  if (mount(source.c_str(), folder, "none", MS_BIND, nullptr) != 0) {
    *error = "cannot bind-mount " + source + " on " + folder + ": " + std::strerror(errno);
    return false;
  }
  gMounted.emplace_back(folder);
  return true;
}

bool MountAll(const std::string& root, std::string* error) {
  for (const char* const* layer = kLayers; *layer != nullptr; ++layer) {
    if (!MountOverlay(root, *layer, error)) return false;
  }
  for (const char* const* folder = kOwnFolders; *folder != nullptr; ++folder) {
    if (!BindOwnFolder(root, *folder, error)) return false;
  }
  return true;
}

}  // namespace

const std::string& MountedRoot() { return gRoot; }

bool Mount(const std::string& dir, std::string* error) {
  if (!gRoot.empty()) {
    *error = "the tree " + gRoot + " is still mounted";
    return false;
  }
  std::string root;
  if (!ResolveRoot(dir, &root, error) || !MakeTreeFolders(root, error) ||
      !EnterPrivateNamespace(error)) {
    return false;
  }
  gRoot = root;
  if (!MountAll(root, error)) {
    (void)Unmount();
    return false;
  }
  return true;
}

bool Unmount(std::string* error) {
  bool ok = true;
  for (auto mountPoint = gMounted.rbegin(); mountPoint != gMounted.rend(); ++mountPoint) {
    if (umount2(mountPoint->c_str(), MNT_DETACH) != 0 && ok) {
      ok = false;
      if (error != nullptr) {
        *error = "cannot detach " + *mountPoint + ": " + std::strerror(errno);
      }
    }
  }
  gMounted.clear();
  gRoot.clear();
  return ok;
}

}  // namespace zevo::sandbox
