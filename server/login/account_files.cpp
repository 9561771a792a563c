#include "server/login/account_files.h"

#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <sstream>

namespace zevo::server {
namespace {

// A change younger than this may share its file time with the next one.
constexpr long long kUnsettledNs = 1'000'000'000;

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp StampOfFile(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  return stamp;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified == other.modified && changed == other.changed;
}

AccountStamp StampOf(const AccountFiles& files) {
  AccountStamp stamp;
  stamp.files = {StampOfFile(files.passwd), StampOfFile(files.group), StampOfFile(files.shadow),
                 StampOfFile(files.nsswitch)};
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  const long long nowNs = Nanoseconds(now);
  stamp.settled = true;
  for (const FileStamp& file : stamp.files) {
    if (nowNs - file.modified < kUnsettledNs || nowNs - file.changed < kUnsettledNs) {
      stamp.settled = false;
    }
  }
  return stamp;
}

bool AccountsFromFilesOnly(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string database;
    if (!(words >> database)) continue;
    if (database != "passwd:" && database != "group:" && database != "shadow:") continue;
    for (std::string source; words >> source;) {
      // "[NOTFOUND=return]" and the like are actions, not sources.
      if (source.front() != '[' && source != "files") return false;
    }
  }
  return true;
}

}  // namespace zevo::server
