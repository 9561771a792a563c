/*
 * Gathers marks of what one thread's calls read and later compares them with the files on disk.
 * The outermost ReadRecording points a thread-local pointer at its own record; the Note hooks
 * write through that pointer and do nothing while it is null. Take copies the record out, so the
 * copy outlives the recording, and StillAsRecorded looks at the disk again for its marks. The
 * platform classes at the end wrap these two steps and also turn down a record without marks.
 */
#include "syslib/common/read_record.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/read_record.h"
#include "syslib/common/fault_injection.h"

namespace zevo::syslib {
namespace {

thread_local ReadRecord* tRecord = nullptr;

// The calls whose answer is a function of the files the record sees (read
// through the parse cache, or checked for existence) or of memory alone.
// Any other call made while recording makes the record doubtful.
constexpr const char* kAnswersFromFiles[] = {
    "VLIBCFileCheckKeyValue", "VLIBCFileExist",    "VLIBCFileGetSection",
    "VLIBCFileGetSectionValue", "VLIBCMResultAlloc", "VLIBCSzHashAlloc",
    "VLIBCSzHashGetEntry",    "VLIBCSzHashGetValue", "VLIBCSzHashRemoveKey",
    "VLIBCSzHashSetValue",    "VLIBServiceIsEnabled", "ZEVOWinsGet",
    "ZEVOWinsIsADServer",     "ZEVOWorkgroupGet",
};

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

ReadStatus StatusOf(const struct stat& info) {
  ReadStatus status;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.size = info.st_size;
  status.modified = Nanoseconds(info.st_mtim);
  status.changed = Nanoseconds(info.st_ctim);
  return status;
}

bool SameStatus(const ReadMark& a, const ReadMark& b) {
  return a.found == b.found && a.status == b.status;
}

// Keeps `mark`, or checks it against the one already kept for its file.
void Add(ReadMark mark) {
  for (const ReadMark& kept : tRecord->marks) {
    if (kept.path == mark.path && kept.links == mark.links && kept.kind == mark.kind) {
      // A file missing at the first read and present at the second gives found false, then true.
      // No single state of the disk explains both answers, so the record is spoiled; the first
      // mark stays.
      if (!SameStatus(kept, mark)) tRecord->doubtful = true;
      return;
    }
  }
  tRecord->marks.push_back(std::move(mark));
}

bool MarkHolds(const ReadMark& mark) {
  struct stat info {};
  const bool follow = mark.kind == ReadMark::Kind::kRead && mark.links == Links::kFollow;
  // Existence marks look with lstat, so a dangling link counts as existing.
  const int looked = follow ? stat(mark.path.c_str(), &info) : lstat(mark.path.c_str(), &info);
  if (mark.kind == ReadMark::Kind::kExists) return (looked == 0) == mark.found;
  // Only ENOENT shows that the file is still missing; a failure such as EACCES leaves that open,
  // so the mark does not hold.
  if (!mark.found) return looked != 0 && errno == ENOENT;
  return looked == 0 && S_ISREG(info.st_mode) && StatusOf(info) == mark.status;
}

}  // namespace

ReadRecording::ReadRecording() : outer_(tRecord == nullptr) {
  if (outer_) {
    tRecord = &record_;
  } else {
    // tRecord still points at the outer record, which goes on collecting the reads made during
    // this inner recording.
    record_.doubtful = true;
  }
}

ReadRecording::~ReadRecording() {
  // An inner recording must not clear the pointer, or the outer one would miss later reads. The
  // pointer is per thread, so a recording has to end on the thread it began on.
  if (outer_) tRecord = nullptr;
}

ReadRecord ReadRecording::Take() {
  ReadRecord record = record_;
  if (ZevoFaultsArmed() != 0) record.doubtful = true;
  return record;
}

bool StillAsRecorded(const ReadRecord& record) {
  if (record.doubtful || ZevoFaultsArmed() != 0) return false;
  for (const ReadMark& mark : record.marks) {
    if (!MarkHolds(mark)) return false;
  }
  return true;
}

namespace read_record {

bool Active() { return tRecord != nullptr; }

bool AnswersFromFiles(const char* function) {
  for (const char* name : kAnswersFromFiles) {
    if (strcmp(name, function) == 0) return true;
  }
  return false;
}

void NoteRead(const char* path, Links links, const ReadStatus* status, bool trusted, int error) {
  if (tRecord == nullptr) return;
  ReadMark mark;
  mark.path = path;
  mark.links = links;
  mark.kind = ReadMark::Kind::kRead;
  if (status != nullptr) {
    mark.found = true;
    mark.status = *status;
    if (!trusted) tRecord->doubtful = true;
  } else if (error != ENOENT) {
    tRecord->doubtful = true;
  }
  Add(std::move(mark));
}

void NoteExists(const char* path, bool exists) {
  if (tRecord == nullptr) return;
  ReadMark mark;
  mark.path = path;
  mark.links = Links::kRefuse;
  mark.kind = ReadMark::Kind::kExists;
  mark.found = exists;
  Add(std::move(mark));
}

void NoteOtherCall() {
  if (tRecord != nullptr) tRecord->doubtful = true;
}

}  // namespace read_record
}  // namespace zevo::syslib

// The platform's face of the records (platform/read_record.h).
namespace zevo::platform {
namespace {

class FileReadRecord : public ReadRecord {
 public:
  explicit FileReadRecord(syslib::ReadRecord record) : record_(std::move(record)) {}
  // Without marks StillAsRecorded has nothing to compare and would find no change, so an empty
  // record counts as unsound.
  bool Sound() const override { return !record_.doubtful && !record_.marks.empty(); }
  bool StillHolds() const override { return Sound() && syslib::StillAsRecorded(record_); }

 private:
  const syslib::ReadRecord record_;
};

class FileReadRecorder : public ReadRecorder {
 public:
  std::shared_ptr<const ReadRecord> Take() override {
    return std::make_shared<FileReadRecord>(recording_.Take());
  }

 private:
  syslib::ReadRecording recording_;
};

}  // namespace

std::unique_ptr<ReadRecorder> StartReadRecording() { return std::make_unique<FileReadRecorder>(); }

}  // namespace zevo::platform
