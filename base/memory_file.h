// Memory files (memfd) for handing bytes to a child process as a file, and
// a descriptor that closes itself. Used by the diff of a change and by the
// server's preview child: no pipe that could fill up and stall either side.
#pragma once

#include <string>

namespace zevo::base {

// Owns one descriptor; -1 for none.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  void Reset(int fd);

 private:
  int fd_;
};

// Writes all of `bytes` to `fd` (again after a signal); false on an error.
bool WriteAll(int fd, const std::string& bytes);

// A close-on-exec memory file holding `bytes`, positioned at its start, with
// a descriptor number of at least `lowestFd`. -1 (errno set) on failure.
int MemoryFile(const std::string& bytes, int lowestFd = 0);

// Everything in the file of `fd`, read from its start whatever its position.
std::string ReadWholeFile(int fd);

}  // namespace zevo::base
