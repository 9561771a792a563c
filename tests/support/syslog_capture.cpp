/*
 * Defines the C library's syslog functions itself, so that calls linked to them are kept in memory
 * for a test to inspect. The variants all pass through Record, which formats the message and
 * appends it to one list guarded by a mutex. A test clears the list, runs its code and then takes
 * the lines.
 */
#include "tests/support/syslog_capture.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace zevo::test {
namespace {

std::mutex gMutex;
std::vector<LogLine> gLines;

__attribute__((format(printf, 2, 0))) void Record(int priority, const char* format,
                                                 va_list args) {
  // Measuring uses up a va_list, so it works on a copy and leaves `args` for the real formatting.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    // One extra byte for the terminating null, cut off again below.
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  std::lock_guard<std::mutex> lock(gMutex);
  // The facility bits are not part of the priority.
  gLines.push_back(LogLine{LOG_PRI(priority), std::move(text)});
}

}  // namespace

void BeginLogCapture() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.clear();
}

std::vector<LogLine> TakeLogCapture() {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<LogLine> lines;
  // Swapping also empties the list, so a second take returns only newer lines.
  lines.swap(gLines);
  return lines;
}

}  // namespace zevo::test

// The C library's entry points, including the checked ones that fortified
// builds call. Nothing is forwarded to the real system log.
extern "C" {

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zevo::test::Record(priority, format, args);
  va_end(args);
}

void vsyslog(int priority, const char* format, va_list args) {
  zevo::test::Record(priority, format, args);
}

__attribute__((format(printf, 3, 4))) void __syslog_chk(int priority, int, const char* format,
                                                         ...) {
  va_list args;
  va_start(args, format);
  zevo::test::Record(priority, format, args);
  va_end(args);
}

__attribute__((format(printf, 3, 0))) void __vsyslog_chk(int priority, int, const char* format,
                                                          va_list args) {
  zevo::test::Record(priority, format, args);
}

}  // extern "C"
