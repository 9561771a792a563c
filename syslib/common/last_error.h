// The library's per-thread last error, and the hook through which tests make
// a call fail on demand (fault_injection.h).
#pragma once

#include <atomic>
#include <string>

#include "platform/last_error.h"

namespace zevo::syslib {

// The codes recorded as the last error (platform/last_error.h).
using platform::ErrorCode;
using platform::kErrInvalid;
using platform::kErrIo;
using platform::kErrLocked;
using platform::kErrNoMemory;
using platform::kErrNotFound;
using platform::kErrNotRegular;
using platform::kErrNotRunning;
using platform::kErrService;
using platform::kErrTooLarge;
using platform::kErrTooSmall;

// Records the last error of the calling thread; `file` is reduced to its
// base name. The error's reason (below) is cleared.
void RecordError(int code, const char* file, int line);

// A reason in words for the calling thread's last error, where the call
// that failed knows one (a service action: "smbd.service: job failed ...");
// "" otherwise. Kept until the next error is recorded.
void RecordErrorReason(const std::string& reason);
const std::string& LastErrorReason();

// Writes the system's reason for a failed call on a system-log line of its
// own, "syslib: cannot ACTION PATH: REASON" (ACTION a short verb phrase such
// as "write" or "rename", REASON the C library's text for `error`), so that
// the caller's own lines, which keep their formats, are followed by the
// cause and the file. The last error's code says too little for a person.
void LogSystemFailure(const char* action, const std::string& path, int error);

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
  // Whether the function answers from files a read record sees (read_record.h).
  bool answersFromFiles() const { return answersFromFiles_; }

 private:
  const char* const function_;
  const bool answersFromFiles_;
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
