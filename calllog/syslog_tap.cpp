// The executable's own syslog: the module's calls to syslog bind to these
// definitions (the executable exports them, see CMakeLists.txt), as do the
// host's. Each line goes on to the C library's syslog unchanged, so the
// system log and --log-stderr see what they always saw, and is kept for
// the call running on the thread (call_log.h); a line the thread holds
// back (held_lines.h) goes neither way until it is released.
#include <dlfcn.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "calllog/call_log.h"
#include "calllog/held_lines.h"

namespace {

using SyslogFunction = void (*)(int, const char*, ...);

// The C library's syslog, found once.
SyslogFunction RealSyslog() {
  static const SyslogFunction real =
      reinterpret_cast<SyslogFunction>(dlsym(RTLD_NEXT, "syslog"));
  return real;
}

__attribute__((format(printf, 2, 0))) void Tap(int priority, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  if (zevo::calllog::Hold(priority, text)) return;
  const SyslogFunction real = RealSyslog();
  if (real != nullptr) real(priority, "%s", text.c_str());
  // The system log ends a line at its end; a message's own final line
  // break (JSON written with one) is no part of it.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  zevo::calllog::Record(text);
}

}  // namespace

extern "C" {

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Tap(priority, format, args);
  va_end(args);
}

void vsyslog(int priority, const char* format, va_list args) { Tap(priority, format, args); }

__attribute__((format(printf, 3, 4))) void __syslog_chk(int priority, int, const char* format,
                                                         ...) {
  va_list args;
  va_start(args, format);
  Tap(priority, format, args);
  va_end(args);
}

__attribute__((format(printf, 3, 0))) void __vsyslog_chk(int priority, int, const char* format,
                                                          va_list args) {
  Tap(priority, format, args);
}

}  // extern "C"
