/*
 * Turns an event into one tab-separated line and appends it to a log file. The C entry point
 * stamps the time, has the line formatted with its texts escaped, and passes it on whole; the file
 * is opened and closed again for each entry.
 */
#include "syslib/events/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"
#include "syslib/common/appliance_paths.h"
#include "syslib/common/atomic_file.h"
#include "syslib/common/file_open.h"
#include "syslib/common/last_error.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {

std::string EscapeEventText(const char* text) {
  std::string escaped;
  for (const char* c = text ? text : ""; *c != '\0'; ++c) {
    switch (*c) {
      // Escaped too, so that a typed backslash and "t" stay distinct from a real tab.
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += *c;
    }
  }
  return escaped;
}

std::string FormatEventLine(std::time_t when, int selector1, int selector2, unsigned int code,
                            const char* const texts[4]) {
  std::tm utc{};
  char time[32] = "";
  // If the time cannot be converted, its field stays empty and the others keep their places.
  if (gmtime_r(&when, &utc) != nullptr) std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t0x%08X", selector1, selector2, code);
  std::string line = std::string(time) + numbers;
  // A null or empty text still brings its tab, so a line always has eight fields.
  for (int i = 0; i < 4; ++i) line += "\t" + EscapeEventText(texts[i]);
  return line + "\n";
}

bool AppendEventLine(const std::string& path, const std::string& line) {
  const std::string::size_type slash = path.rfind('/');
  // A bare "event.log" or a "/event.log" has no folder to make.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) {
    return false;
  }
  const base::UniqueFd file(OpenOrCreateRegular(path, O_WRONLY | O_APPEND, 0644));
  const int fd = file.Get();
  if (fd < 0) {
    // Saved at once, because the calls below may change errno.
    const int error = errno;
    SYSLIB_ERROR(ErrorCodeFromOpenErrno(error));
    if (error != EINVAL) LogSystemFailure("write", path, error);
    return false;
  }
  ssize_t written;
  // Repeats only a write interrupted before any byte went out; finishing a partial one would let
  // another writer's line land in between.
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const int writeError = errno;
  if (written != static_cast<ssize_t>(line.size())) {
    SYSLIB_ERROR(written < 0 ? ErrorCodeFromErrno(writeError) : kErrIo);
    // A short write without an error is a full disk all the same.
    LogSystemFailure("write", path, written < 0 ? writeError : ENOSPC);
    return false;
  }
  return true;
}

}  // namespace zevo::syslib

extern "C" int ZEVOLogSet1(int selector1, int selector2, unsigned int code, const char* text1,
                           const char* text2, const char* text3, const char* text4) {
  if (SYSLIB_FAULT("ZEVOLogSet1", text1)) return -1;
  const char* const texts[4] = {text1, text2, text3, text4};
  // The time is taken before the file is opened, so entries of concurrent callers may stand
  // slightly out of order.
  const std::string line =
      zevo::syslib::FormatEventLine(std::time(nullptr), selector1, selector2, code, texts);
  return zevo::syslib::AppendEventLine(zevo::syslib::paths::kEventLog, line) ? 0 : -1;
}
