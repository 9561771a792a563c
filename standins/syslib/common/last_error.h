// The library's per-thread last error, and the hook through which tests make
// a call fail on demand (fault_injection.h).
#pragma once

namespace zevo::syslib {

// Codes recorded as the last error.
enum ErrorCode : int {
  kErrIo = 0x0101,         // a file could not be read or written
  kErrNotFound = 0x0102,   // no such file, section, key, account or service
  kErrInvalid = 0x0103,    // an argument the call refuses (null, line break, ...)
  kErrNoMemory = 0x0104,
  kErrTooSmall = 0x0105,   // the value does not fit the caller's buffer
  kErrLocked = 0x0106,     // a lock could not be taken
  kErrNotRegular = 0x0107, // a link, folder, device, FIFO or socket where a file must be
  kErrTooLarge = 0x0108,   // a file larger than the library reads (kMaxReadSize)
  kErrService = 0x0201,    // a service action failed
  kErrNotRunning = 0x0202, // the service is not running
};

// Records the last error of the calling thread; `file` is reduced to its
// base name.
void RecordError(int code, const char* file, int line);

// True when a fault injected for `function` (and, when the fault names one,
// for this first text argument) fires for this call; it then records the
// fault's code as the last error. Every public function asks first.
bool FaultHit(const char* function, const char* argument, const char* file, int line);

// Counts a call of `function` for ZevoFaultCallCount without a fault check:
// for the release functions, which have no failure to report.
void CountCall(const char* function);

}  // namespace zevo::syslib

#define SYSLIB_ERROR(code) ::zevo::syslib::RecordError((code), __FILE__, __LINE__)
#define SYSLIB_FAULT(function, argument) \
  ::zevo::syslib::FaultHit((function), (argument), __FILE__, __LINE__)
#define SYSLIB_COUNT_CALL(function) ::zevo::syslib::CountCall(function)
