// The record of a service action under way (see service_intent.h).
#include "syslib/services/service_intent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <sstream>

#include "syslib/common/atomic_file.h"
#include "syslib/common/file_open.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_files.h"

namespace zevo::syslib {
namespace {

// Keeps one-line records of an action and the process that runs it, and tells whether that process
// still lives. Writers take the owner from CurrentProcess and replace the file atomically; readers
// parse it strictly and treat whatever does not fit as no record. This size limits what is read
// back and is also the amount RoomForServiceIntent writes as a trial.
constexpr std::size_t kMaxIntentSize = 128;
constexpr const char* kActions[] = {"start", "stop",   "restart", "reload",
                                    "pause", "resume", nullptr};

bool IsAction(const std::string& word) {
  for (const char* const* action = kActions; *action != nullptr; ++action) {
    if (word == *action) return true;
  }
  return false;
}

}  // namespace

ProcessId CurrentProcess() {
  ProcessStat stat;
  const pid_t self = getpid();
  // The start time is 0 when the process's own stat cannot be read; OwnerIsAlive then compares
  // that 0 with the time it reads itself.
  return ProcessId{self, ReadProcessStat(self, &stat) ? stat.id.startTime : 0};
}

bool OwnerIsAlive(const ProcessId& owner) {
  ProcessStat stat;
  // A pid may be given to a new process after the owner's death. The start time tells them apart:
  // a record of pid 4242 started at 1000 does not match a 4242 started at 5000.
  return owner.pid > 0 && ReadProcessStat(owner.pid, &stat) && IsLiveState(stat.state) &&
         stat.id.startTime == owner.startTime;
}

std::string FormatServiceIntent(const ServiceIntent& intent) {
  return intent.action + " " + std::to_string(intent.owner.pid) + " " +
         std::to_string(intent.owner.startTime) + "\n";
}

bool ParseServiceIntent(const std::string& text, ServiceIntent* intent) {
  std::istringstream fields(text);
  ServiceIntent parsed;
  std::string rest;
  // All three fields must be there and nothing after them: "stop 4242" and "stop 4242 1000 x" both
  // fail. *intent is written only once everything fits.
  if (!(fields >> parsed.action >> parsed.owner.pid >> parsed.owner.startTime) ||
      (fields >> rest) || !IsAction(parsed.action) || parsed.owner.pid <= 0) {
    return false;
  }
  *intent = parsed;
  return true;
}

bool ReadServiceIntent(const std::string& path, ServiceIntent* intent) {
  std::string text;
  return ReadSmallFile(path, kMaxIntentSize, &text, Links::kRefuse) == 0 &&
         ParseServiceIntent(text, intent);
}

bool WriteServiceIntent(const std::string& path, const ServiceIntent& intent) {
  return ReplaceFileAtomically(path, FormatServiceIntent(intent));
}

void RemoveServiceIntent(const std::string& path) { (void)RemoveFile(path); }

// `path` must not be that of a real record, since whatever lies there is truncated and then
// removed; the manager passes a name ending in ".room".
bool RoomForServiceIntent(const std::string& path) {
  const std::string bytes(kMaxIntentSize, 'x');
  int error = 0;
  const int fd = OpenOrCreateRegular(path, O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) {
    error = errno;
  } else {
    // A filling disk may take part of the bytes first, so the loop goes on until all are written
    // or an error shows. EINTR only repeats the write.
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno != EINTR) error = errno;
      if (wrote > 0) done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close. An earlier error is kept, as it is
    // the cause.
    if (close(fd) != 0 && error == 0) error = errno;
  }
  (void)RemoveFile(path);
  if (error == 0) return true;
  SYSLIB_ERROR(kErrIo);
  LogSystemFailure("write", path, error);
  return false;
}

}  // namespace zevo::syslib
