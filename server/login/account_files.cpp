#include "server/login/account_files.h"

#include <fstream>
#include <sstream>

namespace zevo::server {
namespace {

// A change younger than this may share its file time with the next one.
constexpr long long kUnsettledNs = 1'000'000'000;

}  // namespace

AccountStamp StampOf(const AccountFiles& files) {
  AccountStamp stamp;
  stamp.files = {base::StampOfFile(files.passwd), base::StampOfFile(files.group),
                 base::StampOfFile(files.shadow), base::StampOfFile(files.nsswitch)};
  const long long nowNs = base::StampClockNow();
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
