// The test executable's own syslog: the module's calls to syslog bind to
// these definitions (the executable exports them), which keep every line
// instead of sending it to the system log.
#pragma once

#include <vector>

#include "tests/harness/harness.h"

namespace zevo::test {

// Forgets the lines recorded so far.
void BeginLogCapture();
// The lines recorded since BeginLogCapture, which are then forgotten.
std::vector<LogLine> TakeLogCapture();

}  // namespace zevo::test
