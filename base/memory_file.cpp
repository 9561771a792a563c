#include "base/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace zevo::base {

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) (void)close(fd_);
  fd_ = fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<size_t>(count);
  }
  return true;
}

int MemoryFile(const std::string& bytes, int lowestFd) {
  int fd = memfd_create("zevo-preview", MFD_CLOEXEC);
  if (fd >= 0 && fd < lowestFd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, lowestFd);
    (void)close(fd);
    fd = moved;
  }
  if (fd < 0) return -1;
  if (!WriteAll(fd, bytes) || lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    (void)close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::string ReadWholeFile(int fd) {
  std::string bytes;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t count = pread(fd, buffer, sizeof buffer, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(count));
    offset += count;
  }
}

}  // namespace zevo::base
