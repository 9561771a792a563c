#include "common/kept_lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace smb {
namespace {

struct KeptFile {
  const char* path;  // one of the fixed lock paths, compared by text
  int fd;
  int holds;
};

struct ThreadKeptFiles {
  std::vector<KeptFile> files;
  ~ThreadKeptFiles() {
    for (const KeptFile& file : files) (void)close(file.fd);
  }
};
thread_local ThreadKeptFiles tKept;

KeptFile* Find(const char* path) {
  for (KeptFile& file : tKept.files) {
    if (std::strcmp(file.path, path) == 0) return &file;
  }
  return nullptr;
}

}  // namespace

int HoldKeptLockFile(const char* path) {
  KeptFile* file = Find(path);
  if (file == nullptr) {
    // Close-on-exec, so that a daemon started during a call does not carry
    // the lock away with it.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    tKept.files.push_back({path, fd, 0});
    file = &tKept.files.back();
  }
  ++file->holds;
  return file->fd;
}

bool EndKeptLockHold(const char* path) {
  KeptFile* file = Find(path);
  if (file == nullptr || file->holds == 0) return false;
  return --file->holds == 0;
}

}  // namespace smb
