/*
 * Clears away the leftovers of dead writers: a folder entry must pass the name test, then be a
 * regular file old enough by its own status, before it is unlinked.
 */
#include "syslib/common/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace zevo::syslib {
namespace {

// mkstemp fills the six X with letters and digits.
constexpr std::string::size_type kRandomLength = 6;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
  // For base "smb.conf" the prefix is ".smb.conf.", 10 characters, so a matching name has exactly
  // 16.
  const std::string prefix = "." + base + ".";
  if (base.empty() || name.size() != prefix.size() + kRandomLength ||
      name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (std::string::size_type i = prefix.size(); i < name.size(); ++i) {
    if (!IsLetterOrDigit(name[i])) return false;
  }
  return true;
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& base) {
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  // Owned by the directory stream and closed with it. Working through it keeps the check and the
  // removal in the folder that was opened, even if its path is renamed meanwhile.
  const int folderFd = dirfd(entries);
  const std::time_t staleBefore = std::time(nullptr) - kStaleTemporarySeconds;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryNameOf(name, base)) continue;
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_mtime < staleBefore) {
      (void)unlinkat(folderFd, name.c_str(), 0);
    }
  }
  (void)closedir(entries);
}

}  // namespace zevo::syslib
