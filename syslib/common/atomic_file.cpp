#include "syslib/common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/unique_fd.h"
#include "syslib/common/call_look.h"
#include "syslib/common/file_open.h"
#include "syslib/common/last_error.h"
#include "syslib/common/stale_temporaries.h"
#include "syslib/common/window_writes.h"

// Records the error of the failed system call at the caller's place.
#define SYSLIB_ERRNO() SYSLIB_ERROR(ErrorCodeFromErrno(errno))
// The same, with the system's reason logged for `path` (last_error.h).
#define SYSLIB_ERRNO_LOGGED(action, path)                 \
  do {                                                    \
    const int zevoError = errno;                          \
    SYSLIB_ERROR(ErrorCodeFromErrno(zevoError));          \
    LogSystemFailure((action), (path), zevoError);        \
  } while (false)

namespace zevo::syslib {
namespace {

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& content) {
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

// Gives the temporary file the target's mode and ownership as `rule` says,
// so that a replaced /etc/shadow is root:shadow 0640 at most.
bool CopyModeAndOwner(int fd, const std::string& path, const FileModeRule& rule) {
  struct stat old {};
  if (stat(path.c_str(), &old) != 0) {
    if (errno != ENOENT) return false;
    return fchmod(fd, rule.newFileMode & rule.allowedModeBits) == 0;
  }
  const uid_t owner = rule.ownedByRoot ? 0 : old.st_uid;
  struct stat mine {};
  if (fstat(fd, &mine) != 0) return false;
  // The owner first: a change of owner may clear set-id bits.
  if ((mine.st_uid != owner || mine.st_gid != old.st_gid) &&
      fchown(fd, owner, old.st_gid) != 0) {
    return false;
  }
  return fchmod(fd, old.st_mode & 07777 & rule.allowedModeBits) == 0;
}

bool SyncFolder(const std::string& folder) {
  const base::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

}  // namespace

int ErrorCodeFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrNotFound;
    case ENOMEM:
      return kErrNoMemory;
    case EINVAL:
    case ENAMETOOLONG:
      return kErrInvalid;
    case ELOOP:
      return kErrNotRegular;
    default:
      return kErrIo;
  }
}

int ErrorCodeFromOpenErrno(int error) {
  return error == EINVAL ? kErrNotRegular : ErrorCodeFromErrno(error);
}

bool ReadWholeFile(const std::string& path, std::string* content, bool missingIsEmpty) {
  content->clear();
  const base::UniqueFd file(OpenRegularForReading(path, Links::kFollow));
  const int fd = file.Get();
  if (fd < 0) {
    const int error = errno;
    if (missingIsEmpty && error == ENOENT) return true;
    SYSLIB_ERROR(ErrorCodeFromOpenErrno(error));
    // A missing file is an answer its caller expects; EINVAL is the opener's
    // word for "not a regular file", which has a code of its own.
    if (error != ENOENT && error != EINVAL) LogSystemFailure("read", path, error);
    return false;
  }
  // A file already over the limit is refused unread; one that grows while
  // it is read is held to the limit by what is read.
  struct stat info {};
  if (fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxReadSize) {
    SYSLIB_ERROR(kErrTooLarge);
    return false;
  }
  if (info.st_size > 0) content->reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      SYSLIB_ERRNO_LOGGED("read", path);
      content->clear();
      return false;
    }
    if (content->size() + static_cast<size_t>(got) > kMaxReadSize) {
      SYSLIB_ERROR(kErrTooLarge);
      content->clear();
      return false;
    }
    content->append(chunk, static_cast<size_t>(got));
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           const FileModeRule& rule) {
  call_look::Forget();  // a look of this thread must not answer from the old file
  if (path.empty() || path.back() == '/') {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  const std::string folder = FolderOf(path);
  std::string temporary = folder + "/." + BaseNameOf(path) + ".XXXXXX";
  // Every step before the rename writes the new file; the reason names the
  // file the caller asked for, not the temporary one.
  base::UniqueFd file(mkostemp(&temporary[0], O_CLOEXEC));
  const int fd = file.Get();
  if (fd < 0) {
    SYSLIB_ERRNO_LOGGED("write", path);
    return false;
  }
  if (!WriteAll(fd, content) || !CopyModeAndOwner(fd, path, rule) || fsync(fd) != 0) {
    SYSLIB_ERRNO_LOGGED("write", path);
    (void)unlink(temporary.c_str());
    return false;
  }
  // Its close is checked: the last of a written file's errors may come here.
  if (close(file.Release()) != 0) {
    SYSLIB_ERRNO_LOGGED("write", path);
    (void)unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    SYSLIB_ERRNO_LOGGED("rename", temporary + " to " + path);
    (void)unlink(temporary.c_str());
    return false;
  }
  // The new file is in place from here on: a folder that cannot be synced
  // only weakens durability across a power loss, and reporting failure now
  // would tell the caller that a completed change did not happen.
  (void)SyncFolder(folder);
  RemoveStaleTemporaries(folder, BaseNameOf(path));
  NoteWindowWrite(path);
  return true;
}

bool MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  for (std::string::size_type end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      SYSLIB_ERRNO_LOGGED("create", prefix);
      return false;
    }
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SYSLIB_ERROR(kErrIo);
    return false;
  }
  return true;
}

}  // namespace zevo::syslib
