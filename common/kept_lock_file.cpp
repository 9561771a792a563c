#include "common/kept_lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace smb {
namespace {

struct KeptFile {
  const char* path;  // one of the fixed lock paths, compared by text
  zevo::base::UniqueFd fd;
  dev_t device;  // the file it was opened on, to tell when the path has
  ino_t inode;   // come to name another one
  pid_t owner;   // the thread holding it, or 0 while it waits in the pool
  int holds;
};

std::mutex gMutex;
// A descriptor for each thread that held a path at once, closed when the
// process ends or when its path has come to name another file.
std::vector<KeptFile>& Files() {
  static std::vector<KeptFile>* files = new std::vector<KeptFile>;
  return *files;
}

KeptFile* Find(const char* path, pid_t owner) {
  for (KeptFile& file : Files()) {
    if (file.owner == owner && std::strcmp(file.path, path) == 0) return &file;
  }
  return nullptr;
}

// A pooled descriptor is used again only while the path still names the
// file it was opened on: a lock file removed and made anew (a new tree
// mounted over the appliance's paths, a hand's `rm`) must be locked anew,
// or a get would lock the old file out of step with a set on the new one.
// One lstat, where opening and closing again cost two system calls.
bool StillNamesIt(const KeptFile& file) {
  struct stat now {};
  return lstat(file.path, &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode;
}

}  // namespace

int HoldKeptLockFile(const char* path) {
  const pid_t self = gettid();
  std::lock_guard<std::mutex> guard(gMutex);
  // The thread's own descriptor is the one it holds the lock on already.
  KeptFile* file = Find(path, self);
  if (file == nullptr) {
    file = Find(path, 0);
    if (file != nullptr && !StillNamesIt(*file)) {
      Files().erase(Files().begin() + (file - Files().data()));
      file = nullptr;
    }
  }
  if (file == nullptr) {
    // Close-on-exec, so that a daemon started during a call does not carry
    // the lock away with it.
    zevo::base::UniqueFd fd(open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) return -1;
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0) {
      const int error = errno;
      fd.Reset();
      errno = error;
      return -1;
    }
    Files().push_back({path, std::move(fd), opened.st_dev, opened.st_ino, 0, 0});
    file = &Files().back();
  }
  file->owner = self;
  ++file->holds;
  return file->fd.Get();
}

bool EndKeptLockHold(const char* path) {
  std::lock_guard<std::mutex> guard(gMutex);
  KeptFile* file = Find(path, gettid());
  if (file == nullptr || file->holds == 0) return false;
  return --file->holds == 0;
}

void ReturnKeptLockFile(const char* path) {
  std::lock_guard<std::mutex> guard(gMutex);
  KeptFile* file = Find(path, gettid());
  if (file != nullptr && file->holds == 0) file->owner = 0;
}

}  // namespace smb
