/*
 * Keeps a count per user in a small text file. CountPasswordChange loads the whole file, raises
 * one entry and replaces the file by a rename, while PasswordChanges::Of parses it for a single
 * lookup. Both read through Parse, so they agree on which lines count.
 */
#include "server/login/password_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "base/errno_text.h"

namespace zevo::server {
namespace {

// Lines without a name and a positive number are skipped, and for a repeated name the last valid
// line wins: "ann 3" followed by "ann 5" gives 5.
std::map<std::string, long long> Parse(std::istream& in) {
  std::map<std::string, long long> counts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string user;
    long long count = 0;
    if (fields >> user >> count && count > 0) counts[user] = count;
  }
  return counts;
}

bool Fail(std::string* error, const std::string& what) {
  *error = base::SystemError(what);
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    // An interrupted call is retried, and a short write goes on where it stopped: 60 of 100 bytes
    // written leaves 40 for the next round.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool CountPasswordChange(const std::string& path, const std::string& user, std::string* error) {
  std::map<std::string, long long> counts;
  {
    std::ifstream in(path);
    if (in) counts = Parse(in);
  }
  // A name not yet in the map starts at 0, so its first change is stored as 1.
  ++counts[user];
  std::string text;
  for (const auto& [name, count] : counts) text += name + " " + std::to_string(count) + "\n";

  // Created beside the target because rename cannot cross filesystems; mkstemp replaces the X's in
  // place, so `temporary` then holds the real name.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path);
  // The data is synced before the rename, so a crash cannot leave the final name on contents that
  // never reached the disk.
  if (!WriteAll(fd, text) || fchmod(fd, 0600) != 0 || fsync(fd) != 0) {
    // close and unlink may overwrite errno, so the first failure's value is saved and restored for
    // Fail.
    const int cause = errno;
    (void)close(fd);
    (void)unlink(temporary.c_str());
    errno = cause;
    return Fail(error, "cannot write " + temporary);
  }
  (void)close(fd);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int cause = errno;
    (void)unlink(temporary.c_str());
    errno = cause;
    return Fail(error, "cannot replace " + path);
  }
  // The change is in place; a folder that cannot be synced only risks it
  // across a crash, as every rename does.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    (void)close(dir);
  }
  return true;
}

long long PasswordChanges::Of(const std::string& user) const {
  std::ifstream in(path_);
  if (!in) return 0;
  const std::map<std::string, long long> counts = Parse(in);
  const auto found = counts.find(user);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace zevo::server
