#include "standins/syslib/config/config_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "standins/syslib/common/atomic_file.h"
#include "standins/syslib/common/file_open.h"
#include "standins/syslib/common/last_error.h"

namespace zevo::syslib {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// SameName(name, key) for an entry's key, which is trimmed and never empty;
// `canonical` is CanonicalKey(key). Most names differ in their first
// letter, which is far cheaper to compare.
bool SameKey(const std::string& name, std::string_view key, const std::string& canonical) {
  if (!canonical.empty() && AsciiLower(name.front()) != canonical.front()) return false;
  return SameName(name, key);
}

}  // namespace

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
  const std::string canonical = CanonicalKey(key);
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (SameKey(entry->key, key, canonical) && SameName(entry->section, section)) {
      return &entry->value;
    }
  }
  return nullptr;
}

std::vector<const IniDocument::Entry*> ParsedConfig::EntriesWithKey(std::string_view key) const {
  const std::string canonical = CanonicalKey(key);
  std::vector<const IniDocument::Entry*> found;
  for (const IniDocument::Entry& entry : entries_) {
    if (SameKey(entry.key, key, canonical)) found.push_back(&entry);
  }
  return found;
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

// One version of a file: the descriptor it was read through and its parse.
struct Version {
  std::shared_ptr<const HeldFile> file;
  std::shared_ptr<const ParsedConfig> parsed;
};

struct KeptFile {
  std::string path;
  Version version;
  uint64_t lastUse = 0;
};

struct KeptFiles {
  std::mutex mutex;
  std::vector<KeptFile> files;  // at most kKeptFiles
  uint64_t useClock = 0;
};

// Never destroyed: a call may still come while the process exits.
KeptFiles& Kept() {
  static KeptFiles* kept = new KeptFiles;
  return *kept;
}

// What is kept for `path` (empty when nothing is).
Version Find(const char* path) {
  KeptFiles& all = Kept();
  std::lock_guard<std::mutex> lock(all.mutex);
  for (KeptFile& kept : all.files) {
    if (kept.path == path) {
      kept.lastUse = ++all.useClock;
      return kept.version;
    }
  }
  return {};
}

// Keeps `latest` for `path`, in place of what was kept for it or of the
// least recently used file. What it replaces is released after the lock.
void Keep(const char* path, Version latest) {
  KeptFiles& all = Kept();
  std::unique_lock<std::mutex> lock(all.mutex);
  KeptFile* slot = nullptr;
  for (KeptFile& kept : all.files) {
    if (kept.path == path) slot = &kept;
  }
  if (slot == nullptr && all.files.size() < kKeptFiles) {
    all.files.push_back({path, {}, 0});
    slot = &all.files.back();
  } else if (slot == nullptr) {
    slot = &all.files.front();
    for (KeptFile& kept : all.files) {
      if (kept.lastUse < slot->lastUse) slot = &kept;
    }
    slot->path = path;
  }
  slot->lastUse = ++all.useClock;
  std::swap(slot->version, latest);
  lock.unlock();
}

void Forget(const char* path) {
  KeptFiles& all = Kept();
  KeptFile released;
  std::lock_guard<std::mutex> lock(all.mutex);
  for (KeptFile& kept : all.files) {
    if (kept.path != path) continue;
    std::swap(kept, released);
    std::swap(kept, all.files.back());
    all.files.pop_back();
    break;
  }
}

// Reads the whole file into *bytes, starting with room for `sizeHint` bytes
// and one more, so that an unchanged file takes one read. A short read of a
// regular file is its end. More than kMaxReadSize bytes is an error.
bool ReadAll(const HeldFile& file, size_t sizeHint, std::string* bytes) {
  size_t capacity = std::min(sizeHint, kMaxReadSize) + 1;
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
    if (length > kMaxReadSize) {
      SYSLIB_ERROR(kErrTooLarge);
      return false;
    }
    capacity = std::min(capacity * 2, kMaxReadSize + 1);
    bytes->resize(capacity);
  }
  bytes->resize(length);
  return true;
}

// Opens `path` afresh; *info describes what was opened. Only a regular file
// is read: a device or FIFO could pour out bytes without end or never answer.
std::shared_ptr<const HeldFile> Open(const char* path, struct stat* info) {
  const int fd = OpenRegularForReading(path, Links::kFollow);
  if (fd < 0) {
    SYSLIB_ERROR(ErrorCodeFromOpenErrno(errno));
    return nullptr;
  }
  if (fstat(fd, info) != 0) {
    SYSLIB_ERROR(ErrorCodeFromErrno(errno));
    (void)close(fd);
    return nullptr;
  }
  return std::make_shared<const HeldFile>(fd, *info);
}

}  // namespace

std::shared_ptr<const ParsedConfig> ReadConfig(const char* path) {
  Version version = Find(path);
  struct stat info {};
  const bool reopened =
      version.file == nullptr || stat(path, &info) != 0 || !version.file->Is(info);
  if (reopened) {
    version.file = Open(path, &info);
    if (version.file == nullptr) {
      Forget(path);
      return nullptr;
    }
  }

  // Reused between calls of a thread, so that reading costs no allocation
  // (a fresh buffer would cost its pages too); new bytes are copied out.
  thread_local std::string tBytes;
  const size_t sizeHint = static_cast<size_t>(info.st_size > 0 ? info.st_size : 0);
  if (!ReadAll(*version.file, sizeHint, &tBytes)) {
    Forget(path);
    return nullptr;
  }
  if (version.parsed != nullptr && version.parsed->Text() == tBytes) {
    // The same bytes: only a file reopened (replaced by an identical copy)
    // needs keeping again.
    if (reopened) Keep(path, version);
    return version.parsed;
  }
  version.parsed = std::make_shared<const ParsedConfig>(tBytes);
  ++gParseCount;
  std::shared_ptr<const ParsedConfig> parsed = version.parsed;
  Keep(path, std::move(version));
  return parsed;
}

uint64_t ConfigParseCount() { return gParseCount.load(); }

}  // namespace zevo::syslib
