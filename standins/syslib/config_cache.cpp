#include "config_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "atomic_file.h"
#include "last_error.h"

namespace zevo::syslib {

ParsedConfig::ParsedConfig(std::string text)
    : text_(std::move(text)), entries_(IniDocument(text_).Entries()) {}

bool ParsedConfig::HasSection(std::string_view section) const {
  if (SameName(section, "")) return true;
  for (const IniDocument::Entry& entry : entries_) {
    if (SameName(entry.section, section)) return true;
  }
  // A header without entries is rare enough to be worth a second parse.
  return IniDocument(text_).HasSection(section);
}

const std::string* ParsedConfig::Value(std::string_view section, std::string_view key) const {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (SameName(entry->key, key) && SameName(entry->section, section)) return &entry->value;
  }
  return nullptr;
}

namespace {

// How many files are kept; a get reads three.
constexpr size_t kKeptFiles = 8;

std::atomic<uint64_t> gParseCount{0};

// A descriptor on a file that was parsed; it pins the file's inode, so no
// other file can show the same device and inode while it is open.
class HeldFile {
 public:
  HeldFile(int fd, const struct stat& info) : fd_(fd), device_(info.st_dev), inode_(info.st_ino) {}
  ~HeldFile() { (void)close(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int fd() const { return fd_; }
  bool Is(const struct stat& info) const {
    return info.st_dev == device_ && info.st_ino == inode_;
  }

 private:
  const int fd_;
  const dev_t device_;
  const ino_t inode_;
};

struct KeptFile {
  std::string path;
  std::shared_ptr<const HeldFile> file;
  std::shared_ptr<const ParsedConfig> parsed;
  uint64_t lastUse = 0;
};

std::mutex gMutex;
std::vector<KeptFile> gKept;  // at most kKeptFiles
uint64_t gUseClock = 0;

// A copy of what is kept for `path` (empty when nothing is).
KeptFile Find(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (KeptFile& kept : gKept) {
    if (kept.path == path) {
      kept.lastUse = ++gUseClock;
      return kept;
    }
  }
  return {};
}

// Keeps `latest` for its path, in place of what was kept for it or of the
// least recently used file. What it replaces is released after the lock.
void Keep(KeptFile latest) {
  std::unique_lock<std::mutex> lock(gMutex);
  latest.lastUse = ++gUseClock;
  KeptFile* slot = nullptr;
  for (KeptFile& kept : gKept) {
    if (kept.path == latest.path) slot = &kept;
  }
  if (slot == nullptr && gKept.size() < kKeptFiles) {
    gKept.push_back(std::move(latest));
    return;
  }
  if (slot == nullptr) {
    slot = &gKept.front();
    for (KeptFile& kept : gKept) {
      if (kept.lastUse < slot->lastUse) slot = &kept;
    }
  }
  std::swap(*slot, latest);
  lock.unlock();
}

void Forget(const std::string& path) {
  KeptFile released;
  std::lock_guard<std::mutex> lock(gMutex);
  for (KeptFile& kept : gKept) {
    if (kept.path != path) continue;
    std::swap(kept, released);
    std::swap(kept, gKept.back());
    gKept.pop_back();
    break;
  }
}

// Reads the whole file into *bytes, starting with room for `sizeHint` bytes
// and one more, so that an unchanged file takes one read. A short read of a
// regular file is its end.
bool ReadAll(const HeldFile& file, size_t sizeHint, std::string* bytes) {
  size_t capacity = sizeHint + 1;
  size_t length = 0;
  bytes->resize(capacity);
  for (;;) {
    const ssize_t got =
        pread(file.fd(), &(*bytes)[length], capacity - length, static_cast<off_t>(length));
    if (got < 0) {
      if (errno == EINTR) continue;
      SYSLIB_ERROR(ErrorCodeFromErrno(errno));
      return false;
    }
    length += static_cast<size_t>(got);
    if (length < capacity) break;
    capacity *= 2;
    bytes->resize(capacity);
  }
  bytes->resize(length);
  return true;
}

// Opens `path` afresh; *info describes what was opened.
std::shared_ptr<const HeldFile> Open(const std::string& path, struct stat* info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SYSLIB_ERROR(ErrorCodeFromErrno(errno));
    return nullptr;
  }
  if (fstat(fd, info) != 0) {
    SYSLIB_ERROR(ErrorCodeFromErrno(errno));
    (void)close(fd);
    return nullptr;
  }
  return std::make_shared<const HeldFile>(fd, *info);
}

// Anything but a regular file (a pipe, a device) is read and parsed every
// time: only a regular file can be read again through a held descriptor.
std::shared_ptr<const ParsedConfig> ReadUnkept(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return nullptr;
  ++gParseCount;
  return std::make_shared<const ParsedConfig>(std::move(text));
}

}  // namespace

std::shared_ptr<const ParsedConfig> ReadConfig(const std::string& path) {
  KeptFile kept = Find(path);
  struct stat info {};
  if (kept.file == nullptr || stat(path.c_str(), &info) != 0 || !kept.file->Is(info)) {
    kept.file = Open(path, &info);
    if (kept.file == nullptr) {
      Forget(path);
      return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
      Forget(path);
      return ReadUnkept(path);
    }
    kept.path = path;
  }

  // Reused between calls of a thread, so that an unchanged file costs no
  // allocation; handed to the parse when the bytes are new.
  thread_local std::string tBytes;
  const size_t sizeHint = static_cast<size_t>(info.st_size > 0 ? info.st_size : 0);
  if (!ReadAll(*kept.file, sizeHint, &tBytes)) {
    Forget(path);
    return nullptr;
  }
  if (kept.parsed == nullptr || kept.parsed->Text() != tBytes) {
    kept.parsed = std::make_shared<const ParsedConfig>(std::move(tBytes));
    tBytes = std::string();
    ++gParseCount;
  }
  std::shared_ptr<const ParsedConfig> parsed = kept.parsed;
  Keep(std::move(kept));
  return parsed;
}

uint64_t ConfigParseCount() { return gParseCount.load(); }

}  // namespace zevo::syslib
