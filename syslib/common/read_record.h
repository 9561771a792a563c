// What a stretch of calls on one thread read, so that its answer can be
// kept and later shown to be still the files' answer without asking again.
//
// While a ReadRecording lives on a thread, every file the library reads
// through its parse cache (config_cache.h) leaves a mark with the status it
// was answered from, and every existence check a mark of what it found.
// The record is doubtful, and must not be kept, when any call made meanwhile
// answers from something other than such files (a service's processes, the
// accounts), when a file was read at a status not yet trusted (a change in
// the same clock tick could hide behind it), when a read failed other than
// for a missing file, or when one file showed two statuses. StillAsRecorded
// then checks each mark with one stat: an answer made from the record is the
// one the same calls would give now, as exactly as the parse cache's own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "syslib/common/file_open.h"

namespace zevo::syslib {

// The status of a file that an answer came from.
struct ReadStatus {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // ns
  std::int64_t changed = 0;   // ns
  bool operator==(const ReadStatus& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
};

struct ReadMark {
  enum class Kind { kRead, kExists };
  std::string path;
  Links links = Links::kFollow;
  Kind kind = Kind::kRead;
  bool found = false;  // a regular file was read (kRead) or something exists (kExists)
  ReadStatus status;   // kRead and found
};

struct ReadRecord {
  std::vector<ReadMark> marks;  // one per path, links and kind
  bool doubtful = false;
};

// Records the calling thread's reads while it lives. Recordings do not nest:
// an inner one records nothing and its record is doubtful.
class ReadRecording {
 public:
  ReadRecording();
  ~ReadRecording();
  ReadRecording(const ReadRecording&) = delete;
  ReadRecording& operator=(const ReadRecording&) = delete;

  // The record so far (doubtful also while a test's fault is armed).
  ReadRecord Take();

 private:
  ReadRecord record_;
  bool outer_;
};

// True when every mark of `record` still holds: the files read have the
// same status, the missing ones are still missing, the existence checks
// find the same. False for a doubtful record and while a fault is armed.
bool StillAsRecorded(const ReadRecord& record);

// The library's own hooks.
namespace read_record {
// A read through the parse cache: answered from `status` (null when it
// failed, with `error`: ENOENT for a missing file) and whether that status
// was trusted.
void NoteRead(const char* path, Links links, const ReadStatus* status, bool trusted, int error);
// Whether calls of `function` answer only from files that NoteRead and
// NoteExists see (or from memory); asked once per call site.
bool AnswersFromFiles(const char* function);
void NoteExists(const char* path, bool exists);
// A call whose answer the record cannot vouch for.
void NoteOtherCall();
// Whether a recording runs on this thread.
bool Active();
}  // namespace read_record

}  // namespace zevo::syslib
