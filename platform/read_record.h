// What a stretch of system-library calls on one thread read, so that the
// host may keep their answer and give it again while it provably still is
// the answer (a get answered from memory). The platform decides what counts:
// the system library notes the status of every file its parse cache answered from
// and every existence check, and calls a record unsound when anything else
// was asked, a status was too fresh to trust, or a read failed.
#pragma once

#include <memory>

namespace zevo::platform {

class ReadRecord {
 public:
  virtual ~ReadRecord() = default;
  // Whether an answer made from these reads may be kept at all.
  virtual bool Sound() const = 0;
  // Whether the same calls would read the same now (false when not Sound).
  // Cheap (a stat a file), takes no lock, never waits.
  virtual bool StillHolds() const = 0;
};

class ReadRecorder {
 public:
  virtual ~ReadRecorder() = default;
  // What the calling thread read since the recorder was made.
  virtual std::shared_ptr<const ReadRecord> Take() = 0;
};

// Records the calling thread's reads while the recorder lives; one inside
// another vouches for nothing.
std::unique_ptr<ReadRecorder> StartReadRecording();

}  // namespace zevo::platform
