#include "syslib/common/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace zevo::syslib {
namespace {

// A file that is removed and created again by someone else between our two
// opens makes us try again; a few rounds settle any honest race.
constexpr int kCreateAttempts = 8;

// Keeps `opened` only when it is a regular file; O_NONBLOCK, needed to open a
// FIFO without hanging, is cleared again for regular files. A failed open
// that only says what lies there (a socket, a FIFO without a reader, a
// folder opened for writing) is reported as not a regular file.
int KeepRegular(int opened) {
  if (opened < 0) {
    if (errno == ENXIO || errno == EISDIR) errno = EINVAL;
    return -1;
  }
  base::UniqueFd file(opened);
  struct stat info {};
  const bool examined = fstat(file.Get(), &info) == 0;
  if (!examined || !S_ISREG(info.st_mode)) {
    const int error = examined ? EINVAL : errno;
    file.Reset();
    errno = error;
    return -1;
  }
  const int flags = fcntl(file.Get(), F_GETFL);
  if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    file.Reset();
    errno = error;
    return -1;
  }
  return file.Release();
}

}  // namespace

int OpenRegularForReading(const std::string& path, Links links) {
  const int nofollow = links == Links::kRefuse ? O_NOFOLLOW : 0;
  return KeepRegular(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | nofollow));
}

int OpenOrCreateRegular(const std::string& path, int access, mode_t mode) {
  const int flags = access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const int fd = open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return KeepRegular(fd);
    const int created = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (created >= 0 || errno != EEXIST) return KeepRegular(created);
  }
  errno = EEXIST;
  return -1;
}

std::string DescribeOpenError(int error) {
  if (error == EINVAL) return "not a regular file";
  if (error == ELOOP) return "a symbolic link";
  return std::strerror(error);
}

}  // namespace zevo::syslib
