// The service log.
#include "syslib/services/service_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/unique_fd.h"
#include "syslib/common/file_open.h"
#include "syslib/services/service_files.h"

namespace zevo::syslib {
namespace {

// Builds a log line of tab-separated fields and appends it to the log file; should the clock not
// format, a fixed time keeps the first field in place.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts;
  char text[32];
  if (gmtime_r(&now, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return "1970-01-01T00:00:00Z";
  }
  return text;
}

std::string OneField(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

int AppendServiceLog(const std::string& logFile, const char* action, const std::string& name,
                     bool ok, const std::string& reason) {
  const std::size_t slash = logFile.rfind('/');
  // Without a slash, or with the only one in front as in "/x.log", there is no folder to make.
  if (slash != std::string::npos && slash > 0) {
    const int made = MakeFolders(logFile.substr(0, slash));
    if (made != 0) return made;
  }
  std::string line = UtcNow() + "\t" + action + "\t" + name + "\t" + (ok ? "ok" : "failed");
  if (!reason.empty()) line += "\t" + OneField(reason);
  line += "\n";
  const base::UniqueFd file(OpenOrCreateRegular(logFile, O_WRONLY | O_APPEND, 0644));
  const int fd = file.Get();
  if (fd < 0) return errno;
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  // A short write is reported as EIO and not continued, because a second write could land after
  // another writer's line.
  return written == static_cast<ssize_t>(line.size()) ? 0 : written < 0 ? errno : EIO;
}

}  // namespace zevo::syslib
