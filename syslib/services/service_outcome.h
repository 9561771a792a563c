// What a service action came to, for its line in the service log.
#pragma once

#include <string>

#include "syslib/common/last_error.h"

namespace zevo::syslib {

struct Outcome {
  bool ok;
  std::string reason;  // why it failed, or a note on what a success did, for the log line
};

inline Outcome Success() { return Outcome{true, ""}; }

}  // namespace zevo::syslib

// Records `code` as the last error at the line where the failure is found.
#define SERVICE_FAILURE(code, reason) \
  (SYSLIB_ERROR(code), ::zevo::syslib::Outcome{false, (reason)})
