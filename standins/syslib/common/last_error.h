// The library's per-thread last error, and the hook through which tests make
// a call fail on demand (fault_injection.h).
#pragma once

#include <atomic>
#include <string>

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
// base name. The error's reason (below) is cleared.
void RecordError(int code, const char* file, int line);

// A reason in words for the calling thread's last error, where the call
// that failed knows one (a service action: "smbd.service: job failed ...");
// "" otherwise. Kept until the next error is recorded.
void RecordErrorReason(const std::string& reason);
const std::string& LastErrorReason();

// One call site's count of calls for ZevoFaultCallCount. Each site that
// asks FaultHit or CountCall keeps one, built on its first call and never
// destroyed, so counting is one relaxed atomic addition: no lock, no lookup.
class CallCounter {
 public:
  explicit CallCounter(const char* function);  // adds itself to the list
  CallCounter(const CallCounter&) = delete;
  CallCounter& operator=(const CallCounter&) = delete;

  void Add() { count_.fetch_add(1, std::memory_order_relaxed); }
  const char* function() const { return function_; }
  int count() const { return count_.load(std::memory_order_relaxed); }
  void Reset() { count_.store(0, std::memory_order_relaxed); }
  CallCounter* next() const { return next_; }

 private:
  const char* const function_;
  std::atomic<int> count_{0};
  CallCounter* next_ = nullptr;
};

// True when a fault injected for the counter's function (and, when the
// fault names one, for this first text argument) fires for this call; it
// then records the fault's code as the last error. Every public function
// asks first. When no fault is armed this is the count and one atomic load.
bool FaultHit(CallCounter& counter, const char* argument, const char* file, int line);

}  // namespace zevo::syslib

#define SYSLIB_ERROR(code) ::zevo::syslib::RecordError((code), __FILE__, __LINE__)
// `function` is a string literal; the lambda gives each call site its own
// counter.
#define SYSLIB_FAULT(function, argument)                               \
  ([&]() -> bool {                                                     \
    static ::zevo::syslib::CallCounter zevoCallCounter(function);      \
    return ::zevo::syslib::FaultHit(zevoCallCounter, (argument), __FILE__, __LINE__); \
  }())
// Counts a call without a fault check: for the release functions, which
// have no failure to report.
#define SYSLIB_COUNT_CALL(function)                                    \
  do {                                                                 \
    static ::zevo::syslib::CallCounter zevoCallCounter(function);      \
    zevoCallCounter.Add();                                             \
  } while (false)
