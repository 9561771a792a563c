// What a file's status says of its bytes: device, inode, size, and
// modification and change times to the nanosecond; a missing file is a
// stamp too. Any write moves one of them, except one in the same clock
// tick as the stamp was taken (a caller that keeps an answer by its stamp
// must allow for that).
#pragma once

#include <sys/types.h>

#include <string>

namespace zevo::base {

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // ns since the epoch
  long long changed = 0;   // the inode's change time, ns

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of `path` now (links followed); not existing when stat fails.
FileStamp StampOfFile(const std::string& path);

// The time now on the clock file times are stamped from, ns since the epoch.
long long StampClockNow();

}  // namespace zevo::base
