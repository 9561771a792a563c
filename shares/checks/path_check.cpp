#include "shares/checks/path_check.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "base/errno_text.h"

namespace shares {
namespace {

// Folders of the system itself, refused with everything below them but for
// "/", which is refused alone. "/lib" stands for every /lib* ("/lib64",
// "/libx32"). Samba's own state folder holds its password databases.
const char* const kSystemFolders[] = {
    "/etc", "/usr", "/bin", "/sbin", "/lib", "/boot", "/dev", "/proc", "/sys", "/run",
    "/var/lib/samba",
};

bool Inside(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

bool IsSystemFolder(const std::string& path) {
  if (path == "/") return true;
  for (const char* folder : kSystemFolders) {
    if (Inside(path, folder)) return true;
  }
  // /lib32, /lib64, /libx32 and the like.
  return path.compare(0, 4, "/lib") == 0;
}

bool HasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
    start = slash + 1;
  }
  return false;
}

// Without repeated and trailing slashes or "." parts: what the user means.
std::string Tidied(const std::string& path) {
  std::string tidy;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") tidy += "/" + part;
    start = slash + 1;
  }
  return tidy.empty() ? "/" : tidy;
}

}  // namespace

std::string PathRefusal(const std::string& path) {
  if (path.empty() || path[0] != '/') return "not an absolute path";
  if (HasDotDot(path)) return "holds \"..\"";
  if (IsSystemFolder(Tidied(path))) return "a system folder";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return "not an existing folder";
    return "cannot be looked at: " + zevo::base::ErrnoText(error);
  }
  if (!S_ISDIR(info.st_mode)) return "not an existing folder";
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (real == nullptr) return "cannot be resolved: " + zevo::base::ErrnoText(errno);
  if (IsSystemFolder(real.get())) {
    return std::string("leads to a system folder (") + real.get() + ")";
  }
  return "";
}

}  // namespace shares
