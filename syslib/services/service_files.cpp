// Small file helpers of the service manager.
#include "syslib/services/service_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace zevo::syslib {

// Reads, removes and makes the manager's files with plain system calls, handing errno back as the
// result; a read that fails midway or passes the limit leaves the part already read in *text.
int ReadSmallFile(const std::string& path, std::size_t limit, std::string* text, Links links) {
  text->clear();
  const base::UniqueFd file(OpenRegularForReading(path, links));
  const int fd = file.Get();
  if (fd < 0) return errno;
  char chunk[4096];
  int result = 0;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = errno;
      break;
    }
    if (got == 0) break;
    text->append(chunk, static_cast<std::size_t>(got));
    if (text->size() > limit) {
      result = EFBIG;
      break;
    }
  }
  return result;
}

int RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int MakeFolders(const std::string& path) {
  // The search starts at 1 to skip the leading slash: "/a/b" makes "/a", then "/a/b". Folders
  // already there give EEXIST and are passed over.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  // EEXIST also comes for a plain file of that name, so the last step checks that the path really
  // is a folder.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace zevo::syslib
