/*
 * Formats each syslog line into one shared buffer under a mutex, overwriting the line before it,
 * and hands out a copy on request. The C entry points drop the priority and the fortify flag and
 * share one formatter.
 */
#include "bench/syslog_sink.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zevo::bench {
namespace {

std::mutex gMutex;
// At most 1023 characters and the closing null fit; vsnprintf cuts a longer line short.
char gLastLine[1024] = "(none)";

__attribute__((format(printf, 1, 0))) void Keep(const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vsnprintf(gLastLine, sizeof gLastLine, format, args);
}

}  // namespace

std::string LastLogLine() {
  std::lock_guard<std::mutex> lock(gMutex);
  // The returned string is built before the lock is released.
  return gLastLine;
}

}  // namespace zevo::bench

// The C library's entry points, including the checked ones of fortified
// builds.
extern "C" {

void syslog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zevo::bench::Keep(format, args);
  va_end(args);
}

void vsyslog(int, const char* format, va_list args) { zevo::bench::Keep(format, args); }

__attribute__((format(printf, 3, 4))) void __syslog_chk(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zevo::bench::Keep(format, args);
  va_end(args);
}

__attribute__((format(printf, 3, 0))) void __vsyslog_chk(int, int, const char* format,
                                                         va_list args) {
  zevo::bench::Keep(format, args);
}

}  // extern "C"
