/*
 * Finds a blocked flock by matching a file's inode against the kernel's lock table, and repeats
 * that check every 5 milliseconds until a waiter shows up or time runs out.
 */
#include "tests/support/lock_waiters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/file_text.h"

namespace zevo::test {

bool SomeoneWaitsFor(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  // The colon and the space bound the number: inode 12 gives ":12 ", which does not match inside
  // 512 or 123.
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::istringstream locks(FileText("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

bool AwaitWaiter(const std::string& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!SomeoneWaitsFor(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(5 * 1000);
  }
  return true;
}

}  // namespace zevo::test
