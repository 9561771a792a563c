// The last error, kept per thread so that concurrent callers each read back
// their own failure.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "base/errno_text.h"
#include "syslib/common/last_error.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

struct LastError {
  int code = 0;
  char file[64] = "";
  int line = 0;
  std::string reason;
};

thread_local LastError tLastError;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void RecordError(int code, const char* file, int line) {
  tLastError.code = code;
  std::snprintf(tLastError.file, sizeof tLastError.file, "%s", file ? BaseName(file) : "");
  tLastError.line = line;
  tLastError.reason.clear();
}

void RecordErrorReason(const std::string& reason) { tLastError.reason = reason; }

const std::string& LastErrorReason() { return tLastError.reason; }

void LogSystemFailure(const char* action, const std::string& path, int error) {
  syslog(LOG_ERR, "syslib: cannot %s %s: %s", action, path.c_str(),
         base::ErrnoText(error).c_str());
}

}  // namespace zevo::syslib

extern "C" {

int VLIBCErrGet(void) { return zevo::syslib::tLastError.code; }

const char* VLIBCErrorGetFile(void) { return zevo::syslib::tLastError.file; }

int VLIBCErrorGetLine(void) { return zevo::syslib::tLastError.line; }

}  // extern "C"
