// The one way the module writes to the system log.
#pragma once

#include <syslog.h>

#include "common/log_lines.h"

namespace smb {

// First field of every line: the module's name.
inline constexpr char kModuleName[] = "ZEVO.Core.FileServ.SMB";

// The system library's last error, fetched right after a failed call.
struct LastError {
  int code;
  const char* file;
  int line;
};

// Reads code, file and line, in that order (the order is part of the
// contract, so it is not left to argument evaluation).
LastError FetchLastError();

}  // namespace smb

// Writes one line at priority error. `format` is the message's own text,
// which begins with "%s:%d " for the module name and the fixed line number.
#define SMB_LOG(line, format, ...) \
  syslog(LOG_ERR, format, ::smb::kModuleName, static_cast<int>(line), ##__VA_ARGS__)
