/*
 * Turns the known logins into text and back. Reading is all or nothing: the lines go into a local
 * copy, which reaches the caller only when the last one has passed. Writing builds the whole text
 * first and swaps it in by a rename. The temporary file has a fixed name, so two writes to one
 * path must not overlap; KnownLogins writes under its mutex.
 */
#include "server/login/known_logins_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/errno_text.h"
#include "base/memory_file.h"
#include "base/unique_fd.h"

namespace zevo::server {
namespace {

constexpr char kHeader[] = "zevo-known-logins 1";
constexpr size_t kKeyDigits = 64;
constexpr size_t kDigestDigits = 64;
// Far more than the pairs kept: a file past it is no file of ours.
constexpr std::streamoff kLargestFile = 1 << 20;

// Upper case fails too: HexText writes lower case, and digests are compared as text.
bool IsHex(const std::string& text, size_t digits) {
  return text.size() == digits &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReadKnownLogins(const std::string& path, KnownLoginsFile* file, std::string* error) {
  error->clear();
  std::ifstream in(path);
  if (!in) {
    // An empty error is how the KnownLogins constructor tells a missing file, which it does not
    // log, from one it could not read.
    if (errno != ENOENT) *error = base::SystemError("cannot read " + path);
    return false;
  }
  in.seekg(0, std::ios::end);
  // A failed seek gives -1 and passes here, but the reads below then fail and the file is refused.
  if (in.tellg() > kLargestFile) {
    *error = path + " is too large to be the known logins";
    return false;
  }
  in.seekg(0);
  KnownLoginsFile read;
  std::string line;
  // The prefix test comes before substr(4), which would throw on a line shorter than that.
  bool valid = std::getline(in, line) && line == kHeader && std::getline(in, line) &&
               line.rfind("key ", 0) == 0 && IsHex(line.substr(4), kKeyDigits);
  if (valid) read.key = line.substr(4);
  while (valid && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string digest;
    int64_t seconds = 0;
    std::string rest;
    // Exactly two fields: an empty line, a third field or a number too large for int64_t makes the
    // whole file invalid.
    valid = static_cast<bool>(fields >> digest >> seconds) && !(fields >> rest) &&
            IsHex(digest, kDigestDigits) && seconds >= 0;
    if (valid) read.pairs[digest] = seconds;
  }
  // The loop also ends when a read fails, and bad() keeps such a cut-off file from passing as
  // complete.
  if (!valid || in.bad()) {
    *error = path + " is not a file of known logins";
    return false;
  }
  *file = std::move(read);
  return true;
}

bool WriteKnownLogins(const std::string& path, const KnownLoginsFile& file, std::string* error) {
  std::string text = std::string(kHeader) + "\nkey " + file.key + "\n";
  for (const auto& [digest, seconds] : file.pairs) {
    text += digest + " " + std::to_string(seconds) + "\n";
  }
  const std::string temporary = path + ".new";
  (void)unlink(temporary.c_str());  // left by a write that died
  base::UniqueFd out(
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  const int fd = out.Get();
  if (fd < 0) {
    *error = base::SystemError("cannot create " + temporary);
    return false;
  }
  // The umask may have taken bits from the mode given to open, so it is set again. The data must
  // be on disk before the rename, or a crash could leave the new name on an incomplete file.
  const bool written = fchmod(fd, 0600) == 0 && base::WriteAll(fd, text) && fsync(fd) == 0;
  // Composed before the descriptor is let go, since closing may change errno.
  if (!written) *error = base::SystemError("cannot write " + temporary);
  out.Reset();
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    *error = base::SystemError("cannot rename " + temporary);
  } else if (written) {
    // Syncing the folder makes the rename itself last through a crash. A failure here is ignored,
    // as the new file is already in place.
    const base::UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) (void)fsync(folder.Get());
    return true;
  }
  (void)unlink(temporary.c_str());
  return false;
}

}  // namespace zevo::server
