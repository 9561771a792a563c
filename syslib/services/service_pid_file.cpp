/*
 * Checks a path twice, first as text and then against the file system, before it is accepted as a
 * pid file. The text check comes first, so only a plain absolute path under a folder's name has
 * its links resolved. Folders are tried in order until one passes; the names of those that fail
 * build up the error text. Nothing is kept between calls and nothing on disk changes.
 */
#include "syslib/services/service_pid_file.h"

#include <climits>
#include <cstdlib>

namespace zevo::syslib {
namespace {

// No ".", ".." or empty step: the text itself says where the file lies.
bool IsPlainAbsolutePath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (std::string::size_type start = 1; start <= path.size();) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

// The added slash makes the match end at a whole step: with folder /run, /run/a.pid passes and
// /running/a.pid does not. The folder itself fails too.
bool StartsWithFolder(const std::string& path, const std::string& folder) {
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// The path with every link resolved; "" when it does not exist.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

// Only the parent is resolved, so the pid file need not exist yet.
bool ResolvesInside(const std::string& pidFile, const std::string& folder) {
  const std::string parent = pidFile.substr(0, pidFile.rfind('/'));
  const std::string resolvedParent = Resolved(parent);
  if (resolvedParent.empty()) return true;  // nothing there yet to remove
  const std::string resolvedFolder = Resolved(folder);
  return !resolvedFolder.empty() &&
         (resolvedParent == resolvedFolder || StartsWithFolder(resolvedParent, resolvedFolder));
}

}  // namespace

bool PidFileLiesIn(const std::string& pidFile, const std::vector<std::string>& folders,
                   std::string* error) {
  std::string allowed;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    if (IsPlainAbsolutePath(pidFile) && StartsWithFolder(pidFile, folder) &&
        ResolvesInside(pidFile, folder)) {
      return true;
    }
    allowed += (allowed.empty() ? "" : " or ") + folder;
  }
  *error = "pidfile " + pidFile + " does not lie in " + allowed;
  return false;
}

}  // namespace zevo::syslib
