#include "cli/totp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/errno_text.h"
#include "base/unique_fd.h"
#include "server/login/secret_file.h"

namespace zevo::cli {
namespace {

constexpr mode_t kSecretMode = 0600;

// The user a line is for: its second field ("" for a comment or a blank line).
std::string UserOfLine(const std::string& line) {
  std::istringstream fields(line);
  std::string type;
  std::string user;
  if (!(fields >> type) || type[0] == '#') return "";
  fields >> user;
  return user;
}

// Holds pam_oath's lock for its lifetime (its library's: a POSIX record
// lock on the file's name with ".lock", removed before it is released).
class UsersFileLock {
 public:
  explicit UsersFileLock(const std::string& path)
      : path_(path + ".lock"), fd_(open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kSecretMode)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_.Valid() && fcntl(fd_.Get(), F_SETLKW, &lock) == 0;
  }
  // The lock file goes as pam_oath's library leaves it: a lock file that
  // stays behind makes its next update of the file, and so the login, fail.
  ~UsersFileLock() {
    if (held_) (void)unlink(path_.c_str());
  }
  UsersFileLock(const UsersFileLock&) = delete;
  UsersFileLock& operator=(const UsersFileLock&) = delete;
  bool held() const { return held_; }

 private:
  const std::string path_;
  const base::UniqueFd fd_;  // closed after the unlink: that releases the lock
  bool held_ = false;
};

}  // namespace

bool ChangeTotpLine(const std::string& path, const std::string& user,
                    const std::optional<std::string>& hexSecret, bool* found, std::string* error) {
  const std::string folder = path.substr(0, path.rfind('/'));
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = base::SystemError("cannot make " + folder);
    return false;
  }
  UsersFileLock lock(path);
  if (!lock.held()) {
    *error = base::SystemError("cannot lock " + path + ".lock");
    return false;
  }
  std::ifstream in(path);
  if (!in && access(path.c_str(), F_OK) == 0) {
    *error = base::SystemError("cannot read " + path);
    return false;
  }
  std::string kept;
  std::string line;
  *found = false;
  while (std::getline(in, line)) {
    if (UserOfLine(line) == user) {
      *found = true;
      continue;
    }
    kept += line + '\n';
  }
  if (hexSecret) kept += "HOTP/T30\t" + user + "\t-\t" + *hexSecret + '\n';
  return server::WriteSecretFile(path, kept, error);
}

}  // namespace zevo::cli
