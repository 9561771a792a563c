#include "common/kept_lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace smb {
namespace {

struct KeptFile {
  const char* path;  // one of the fixed lock paths, compared by text
  int fd;
  pid_t owner;  // the thread holding it, or 0 while it waits in the pool
  int holds;
};

std::mutex gMutex;
// Never shrinks: a descriptor for each thread that held a path at once,
// closed when the process ends.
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

}  // namespace

int HoldKeptLockFile(const char* path) {
  const pid_t self = gettid();
  std::lock_guard<std::mutex> guard(gMutex);
  KeptFile* file = Find(path, self);
  if (file == nullptr) file = Find(path, 0);
  if (file == nullptr) {
    // Close-on-exec, so that a daemon started during a call does not carry
    // the lock away with it.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    Files().push_back({path, fd, 0, 0});
    file = &Files().back();
  }
  file->owner = self;
  ++file->holds;
  return file->fd;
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
