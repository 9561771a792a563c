/*
 * Defines the C library's syslog functions again, so that log lines are formatted in memory and go
 * nowhere else. Each passes its format and arguments to Check, which keeps a faulty line in
 * gBadLines. BeginSyslogCheck empties that list and EndSyslogCheck hands it over, leaving it
 * empty.
 */
#include "fuzz/syslog_sink.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

namespace zevo::fuzz {
namespace {

std::vector<std::string> gBadLines;

__attribute__((format(printf, 1, 0))) void Check(const char* format, va_list args) {
  va_list measure;
  // Measuring uses up the argument list it reads, so it works on a copy and leaves args whole for
  // the second pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) {
    gBadLines.emplace_back("(an empty line)");
    return;
  }
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&line[0], line.size(), format, args);
  line.pop_back();
  const size_t lineBreak = line.find_first_of("\r\n");
  // "a\n" passes (break at 1, size 2), while "a\nb" and "a\r\n" are kept, because their first
  // break is not the last character.
  if (lineBreak != std::string::npos && lineBreak + 1 < line.size()) {
    gBadLines.push_back(line.substr(0, 200));
  }
}

}  // namespace

void BeginSyslogCheck() { gBadLines.clear(); }

std::vector<std::string> EndSyslogCheck() {
  std::vector<std::string> bad;
  bad.swap(gBadLines);
  return bad;
}

}  // namespace zevo::fuzz

extern "C" {

void syslog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zevo::fuzz::Check(format, args);
  va_end(args);
}

void vsyslog(int, const char* format, va_list args) { zevo::fuzz::Check(format, args); }

__attribute__((format(printf, 3, 4))) void __syslog_chk(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zevo::fuzz::Check(format, args);
  va_end(args);
}

__attribute__((format(printf, 3, 0))) void __vsyslog_chk(int, int, const char* format,
                                                          va_list args) {
  zevo::fuzz::Check(format, args);
}

}  // extern "C"
