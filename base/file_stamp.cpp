/*
 * Turns a file's status into a value that can be compared field by field, with times as single
 * nanosecond counts.
 */
#include "base/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

namespace zevo::base {
namespace {

long long Nanoseconds(const timespec& time) {
  // Widened before multiplying; 2 s and 5 ns give 2000000005.
  return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified == other.modified && changed == other.changed;
}

FileStamp StampOfFile(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  // A failed stat leaves the defaults, so two stamps of a missing file are equal.
  if (stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  return stamp;
}

long long StampClockNow() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace zevo::base
