// Memory files (memfd) for handing bytes to a child process as a file. Used
// by the diff of a change and by the server's preview child: no pipe that
// could fill up and stall either side.
#pragma once

#include <string>

namespace zevo::base {

// Writes all of `bytes` to `fd` (again after a signal); false on an error.
bool WriteAll(int fd, const std::string& bytes);

// A close-on-exec memory file holding `bytes`, positioned at its start, with
// a descriptor number of at least `lowestFd`. -1 (errno set) on failure.
int MemoryFile(const std::string& bytes, int lowestFd = 0);

// Everything in the file of `fd`, read from its start whatever its position.
std::string ReadWholeFile(int fd);

}  // namespace zevo::base
