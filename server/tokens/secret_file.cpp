#include "server/tokens/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"

namespace zevo::server {

bool WriteSecretFile(const std::string& path, const std::string& text, std::string* error) {
  constexpr mode_t kSecretMode = 0600;
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kSecretMode);
  if (fd < 0) {
    *error = base::SystemError("cannot write " + temporary);
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t got = write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    written += static_cast<size_t>(got);
  }
  // A file left by an older umask keeps no wider mode.
  bool ok = written == text.size() && fchmod(fd, kSecretMode) == 0 && fsync(fd) == 0;
  if (!ok) *error = base::SystemError("cannot write " + temporary);
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = base::SystemError("cannot write " + temporary);
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    *error = base::SystemError("cannot replace " + path);
  }
  if (!ok) (void)unlink(temporary.c_str());
  return ok;
}

}  // namespace zevo::server
