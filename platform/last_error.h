// The codes that the system library records as its last error
// (VLIBCErrGet in zevo_system_library.h), for the host that reports them.
#pragma once

#include <cstdio>
#include <string>

namespace zevo::platform {

enum ErrorCode : int {
  kErrIo = 0x0101,         // a file could not be read or written
  kErrNotFound = 0x0102,   // no such file, section, key, account or service
  kErrInvalid = 0x0103,    // an argument the call refuses (null, line break, ...)
  kErrNoMemory = 0x0104,
  kErrTooSmall = 0x0105,   // the value does not fit the caller's buffer
  kErrLocked = 0x0106,     // a lock could not be taken
  kErrNotRegular = 0x0107, // a link, folder, device, FIFO or socket where a file must be
  kErrTooLarge = 0x0108,   // a file larger than the library reads
  kErrService = 0x0201,    // a service action failed
  kErrNotRunning = 0x0202, // the service is not running
};

// "0x0106": a code as messages show it.
inline std::string ErrorCodeText(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

}  // namespace zevo::platform
