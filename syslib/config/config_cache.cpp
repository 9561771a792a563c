#include "syslib/config/config_cache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "base/unique_fd.h"
#include "syslib/common/atomic_file.h"
#include "syslib/common/call_look.h"
#include "syslib/common/file_open.h"
#include "syslib/common/last_error.h"
#include "syslib/common/read_record.h"

namespace zevo::syslib {

ParsedConfig::ParsedConfig(std::string text) : text_(std::move(text)) {
  std::vector<std::string> headers;
  IniDocument(text_).Read(&entries_, &headers);
  sections_[""].hasHeader = true;  // the leading section always exists
  for (const std::string& header : headers) sections_[MatchName(header)].hasHeader = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string sectionName = MatchName(entries_[i].section);
    std::string keyName = MatchName(entries_[i].key);
    Section& section = sections_[sectionName];
    section.entries.push_back(i);
    const auto inserted = section.values.emplace(keyName, i);
    if (inserted.second) {
      keySections_[std::move(keyName)].push_back(&section);
    } else {
      inserted.first->second = i;  // the last occurrence counts
    }
  }
}

const ParsedConfig::Section* ParsedConfig::FindSection(std::string_view section) const {
  const auto found = sections_.find(MatchName(section));
  return found == sections_.end() ? nullptr : &found->second;
}

bool ParsedConfig::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

const std::string* ParsedConfig::Value(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return nullptr;
  const auto value = found->values.find(MatchName(key));
  return value == found->values.end() ? nullptr : &entries_[value->second].value;
}

std::vector<const IniDocument::Entry*> ParsedConfig::SectionEntries(
    std::string_view section) const {
  std::vector<const IniDocument::Entry*> entries;
  const Section* found = FindSection(section);
  if (found == nullptr) return entries;
  entries.reserve(found->entries.size());
  for (size_t index : found->entries) entries.push_back(&entries_[index]);
  return entries;
}

std::vector<const IniDocument::Entry*> ParsedConfig::CountingEntries(
    std::string_view key) const {
  std::vector<const IniDocument::Entry*> entries;
  const std::string name = MatchName(key);
  const auto found = keySections_.find(name);
  if (found == keySections_.end()) return entries;
  for (const Section* section : found->second) {
    entries.push_back(&entries_[section->values.find(name)->second]);
  }
  return entries;
}

namespace {

// How many files are kept; a get reads three, and the services' control
// and state files.
constexpr size_t kKeptFiles = 16;

std::atomic<uint64_t> gParseCount{0};
std::atomic<uint64_t> gReadCount{0};

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A descriptor on a file that was read; it pins the file's inode, so no
// other file can show the same device and inode while it is open.
class HeldFile {
 public:
  HeldFile(base::UniqueFd fd, const struct stat& info)
      : fd_(std::move(fd)), device_(info.st_dev), inode_(info.st_ino) {}

  int fd() const { return fd_.Get(); }
  bool Is(const struct stat& info) const {
    return info.st_dev == device_ && info.st_ino == inode_;
  }

 private:
  const base::UniqueFd fd_;
  const dev_t device_;
  const ino_t inode_;
};

// What a file's status says of its contents.
struct StatKey {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // ns
  int64_t changed = 0;   // ns

  explicit StatKey(const struct stat& info)
      : device(info.st_dev),
        inode(info.st_ino),
        size(info.st_size),
        modified(Nanoseconds(info.st_mtim)),
        changed(Nanoseconds(info.st_ctim)) {}
  bool operator==(const StatKey& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const StatKey& other) const { return !(*this == other); }
};

// One kept version of a file; never changed once published.
struct KeptFile {
  std::string path;
  Links links;
  StatKey key;
  bool reliableTimes;  // of the file system the descriptor reads
  bool trusted;        // the key alone vouches for the parse
  std::shared_ptr<const HeldFile> file;
  std::shared_ptr<const ParsedConfig> parsed;
};

struct Table {
  std::vector<std::shared_ptr<const KeptFile>> files;  // oldest first, at most kKeptFiles
};

// The published table: read with std::atomic_load, replaced with
// std::atomic_store under the writers' mutex, which only writers take.
struct Published {
  std::mutex writers;
  std::shared_ptr<const Table> table = std::make_shared<const Table>();
  std::atomic<uint64_t> generation{1};  // moves after each store
};

// Never destroyed: a call may still come while the process exits.
Published& Shared() {
  static Published* published = new Published;
  return *published;
}

// The newest table, as this thread last loaded it. The generation is read
// before the table, so a thread never keeps a table older than the last
// store that finished before its call began. Valid until this thread's
// next call.
const Table& CurrentTable() {
  thread_local std::shared_ptr<const Table> tTable;
  thread_local uint64_t tGeneration = 0;
  Published& shared = Shared();
  const uint64_t generation = shared.generation.load(std::memory_order_acquire);
  if (generation != tGeneration || tTable == nullptr) {
    tTable = std::atomic_load(&shared.table);
    tGeneration = generation;
  }
  return *tTable;
}

const std::shared_ptr<const KeptFile>* FindShared(const Table& table, const char* path,
                                                  Links links) {
  for (const std::shared_ptr<const KeptFile>& kept : table.files) {
    if (kept->links == links && kept->path == path) return &kept;
  }
  return nullptr;
}

const KeptFile* Find(const Table& table, const char* path, Links links) {
  const std::shared_ptr<const KeptFile>* kept = FindShared(table, path, links);
  return kept == nullptr ? nullptr : kept->get();
}

// Within a call's look (call_look.h), the version the call first saw of a
// file answers its later questions without another stat.
const KeptFile* Looked(const char* path, Links links) {
  const std::vector<call_look::LookedFile>* files = call_look::Files();
  if (files == nullptr) return nullptr;
  for (const call_look::LookedFile& file : *files) {
    if (file.links == links && file.path == path) {
      return static_cast<const KeptFile*>(file.answer.get());
    }
  }
  return nullptr;
}

void RememberLook(const char* path, Links links, std::shared_ptr<const KeptFile> answer) {
  std::vector<call_look::LookedFile>* files = call_look::Files();
  if (files != nullptr) files->push_back({path, links, std::move(answer)});
}

// Publishes a table in which `path` is `latest` (null: not kept). A newly
// kept file drops the oldest when the table is full.
void Publish(const char* path, Links links, std::shared_ptr<const KeptFile> latest) {
  Published& shared = Shared();
  std::shared_ptr<const Table> previous;
  {
    std::lock_guard<std::mutex> lock(shared.writers);
    previous = std::atomic_load(&shared.table);
    auto next = std::make_shared<Table>();
    next->files.reserve(kKeptFiles);
    for (const std::shared_ptr<const KeptFile>& kept : previous->files) {
      if (kept->links != links || kept->path != path) next->files.push_back(kept);
    }
    if (latest == nullptr && next->files.size() == previous->files.size()) return;
    if (latest != nullptr) {
      if (next->files.size() >= kKeptFiles) next->files.erase(next->files.begin());
      next->files.push_back(std::move(latest));
    }
    std::atomic_store(&shared.table, std::shared_ptr<const Table>(std::move(next)));
    shared.generation.fetch_add(1, std::memory_order_release);
  }
  // The previous table (and what only it held) goes after the lock.
}

// True on the file systems whose kernel stamps the times of every write to
// the nanosecond from its own clock, so that a stat key can vouch for the
// bytes. Network and FUSE file systems may take times from another machine
// or cache them.
bool ReliableTimes(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // the times of the layer's own file system
      return true;
    default:
      return false;
  }
}

// The most a thread keeps of its read buffer between reads.
constexpr size_t kKeptBufferBytes = 1024 * 1024;

// Reads the whole file into *bytes, starting with room for `sizeHint` bytes
// and one more, so that an unchanged file takes one read. A short read of a
// regular file is its end. More than kMaxReadSize bytes is an error.
bool ReadAll(const HeldFile& file, size_t sizeHint, std::string* bytes, int* error) {
  ++gReadCount;
  if (sizeHint > kMaxReadSize) {  // refused unread
    *error = EFBIG;
    return false;
  }
  size_t capacity = std::min(sizeHint, kMaxReadSize) + 1;
  size_t length = 0;
  bytes->resize(capacity);
  for (;;) {
    const ssize_t got =
        pread(file.fd(), &(*bytes)[length], capacity - length, static_cast<off_t>(length));
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    length += static_cast<size_t>(got);
    if (length < capacity) break;
    if (length > kMaxReadSize) {
      *error = EFBIG;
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
std::shared_ptr<const HeldFile> Open(const char* path, Links links, struct stat* info,
                                     int* error) {
  base::UniqueFd fd(OpenRegularForReading(path, links));
  if (!fd.Valid()) {
    *error = errno;
    return nullptr;
  }
  if (fstat(fd.Get(), info) != 0) {
    *error = errno;
    return nullptr;
  }
  return std::make_shared<const HeldFile>(std::move(fd), *info);
}

int64_t RealTimeNanoseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// Reads the file through the kept descriptor when `path` still names its
// inode (per `info`, from stat(path)), else afresh. False, with *error set,
// when it cannot be read; else *latest is the version to keep, or null when
// `kept` (which may be null) still says it all.
bool ReadVersion(const char* path, Links links, const KeptFile* kept, bool statOk,
                 struct stat info, std::shared_ptr<const KeptFile>* latest, int* error) {
  // Taken before the status that becomes the key: a write after this moment
  // is stamped no earlier than one clock tick before it.
  const int64_t readStart = RealTimeNanoseconds();
  std::shared_ptr<const HeldFile> file;
  bool reliable = false;
  if (kept != nullptr && statOk && kept->file->Is(info)) {
    file = kept->file;
    reliable = kept->reliableTimes;
  } else {
    file = Open(path, links, &info, error);
    if (file == nullptr) return false;
    reliable = kept != nullptr && kept->key.device == info.st_dev ? kept->reliableTimes
                                                                  : ReliableTimes(file->fd());
  }

  // Reused between calls of a thread, so that reading costs no allocation
  // (a fresh buffer would cost its pages too); new bytes are copied out.
  // A large file's buffer is given back afterwards, so that every thread
  // that once read it does not keep its size for good.
  thread_local std::string tBytes;
  struct ReleaseLarge {
    ~ReleaseLarge() {
      if (tBytes.capacity() > kKeptBufferBytes) std::string().swap(tBytes);
    }
  } releaseLarge;
  const size_t sizeHint = static_cast<size_t>(info.st_size > 0 ? info.st_size : 0);
  if (!ReadAll(*file, sizeHint, &tBytes, error)) return false;

  std::shared_ptr<const ParsedConfig> parsed;
  if (kept != nullptr && kept->parsed->Text() == tBytes) {
    parsed = kept->parsed;
  } else {
    parsed = std::make_shared<const ParsedConfig>(tBytes);
    ++gParseCount;
  }
  const StatKey key(info);
  // A size other than the status said means a write meanwhile.
  const bool trusted = reliable && tBytes.size() == static_cast<size_t>(info.st_size) &&
                       key.changed < readStart - RacyWindowNanoseconds();
  if (kept == nullptr || kept->key != key || kept->trusted != trusted || kept->file != file ||
      kept->parsed != parsed) {
    *latest = std::make_shared<const KeptFile>(
        KeptFile{path, links, key, reliable, trusted, file, parsed});
  }
  return true;
}

// Tells a read record (read_record.h) which version answered.
void NoteAnswer(const char* path, const KeptFile& answer) {
  if (!read_record::Active()) return;
  ReadStatus status;
  status.device = answer.key.device;
  status.inode = answer.key.inode;
  status.size = answer.key.size;
  status.modified = answer.key.modified;
  status.changed = answer.key.changed;
  read_record::NoteRead(path, answer.links, &status, answer.trusted, 0);
}

}  // namespace

int64_t RacyWindowNanoseconds() {
  // Two ticks of the clock the kernel stamps file times from, and never less
  // than 20 ms, which also covers a clock read a little late.
  static const int64_t window = [] {
    struct timespec tick {};
    const int64_t coarse =
        clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 ? Nanoseconds(tick) : 10000000;
    return std::max<int64_t>(2 * coarse, 20000000);
  }();
  return window;
}

std::shared_ptr<const ParsedConfig> ReadConfigQuietly(const char* path, Links links,
                                                       int* error) {
  if (const KeptFile* seen = Looked(path, links); seen != nullptr) {
    NoteAnswer(path, *seen);
    return seen->parsed;
  }
  const Table& table = CurrentTable();
  const std::shared_ptr<const KeptFile>* keptShared = FindShared(table, path, links);
  const KeptFile* kept = keptShared == nullptr ? nullptr : keptShared->get();
  struct stat info {};
  const int looked = links == Links::kFollow ? stat(path, &info) : lstat(path, &info);
  const bool statOk = looked == 0 && S_ISREG(info.st_mode);
  if (kept != nullptr && statOk && kept->trusted && kept->key == StatKey(info)) {
    NoteAnswer(path, *kept);
    RememberLook(path, links, *keptShared);
    return kept->parsed;
  }
  std::shared_ptr<const KeptFile> latest;
  if (!ReadVersion(path, links, kept, statOk, info, &latest, error)) {
    if (kept != nullptr) Publish(path, links, nullptr);
    read_record::NoteRead(path, links, nullptr, false, *error);
    return nullptr;
  }
  if (latest == nullptr) {
    NoteAnswer(path, *kept);
    RememberLook(path, links, *keptShared);
    return kept->parsed;
  }
  NoteAnswer(path, *latest);
  RememberLook(path, links, latest);
  std::shared_ptr<const ParsedConfig> parsed = latest->parsed;
  Publish(path, links, std::move(latest));
  return parsed;
}

std::shared_ptr<const ParsedConfig> ReadConfig(const char* path) {
  int error = 0;
  std::shared_ptr<const ParsedConfig> parsed = ReadConfigQuietly(path, Links::kFollow, &error);
  if (parsed == nullptr) {
    SYSLIB_ERROR(error == EFBIG ? kErrTooLarge : ErrorCodeFromOpenErrno(error));
    // A missing file is an answer its reader expects (Samba's defaults); a
    // file that is not regular or too large has a code of its own.
    if (error != ENOENT && error != EINVAL && error != EFBIG) LogSystemFailure("read", path, error);
  }
  return parsed;
}

uint64_t ConfigParseCount() { return gParseCount.load(); }
uint64_t ConfigReadCount() { return gReadCount.load(); }

bool ConfigKeyTrusted(const char* path) {
  const KeptFile* kept = Find(CurrentTable(), path, Links::kFollow);
  return kept != nullptr && kept->trusted;
}

}  // namespace zevo::syslib
