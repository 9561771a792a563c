/*
 * Creates memory files, fills them and reads them whole, repeating reads and writes that a signal
 * interrupts. The descriptor MemoryFile returns belongs to the caller, who must close it.
 */
#include "base/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace zevo::base {

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    // A write may take only part of the bytes; the next one continues after them.
    written += static_cast<size_t>(count);
  }
  return true;
}

int MemoryFile(const std::string& bytes, int lowestFd) {
  UniqueFd file(memfd_create("zevo-preview", MFD_CLOEXEC));
  if (file.Valid() && file.Get() < lowestFd) {
    // The duplicate gets the lowest free number from `lowestFd` up, and the assignment closes the
    // first descriptor.
    file = UniqueFd(fcntl(file.Get(), F_DUPFD_CLOEXEC, lowestFd));
  }
  if (!file.Valid()) return -1;
  if (!WriteAll(file.Get(), bytes) || lseek(file.Get(), 0, SEEK_SET) != 0) {
    // Kept aside because closing the file may change errno.
    const int error = errno;
    file.Reset();
    errno = error;
    return -1;
  }
  return file.Release();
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
