// The executable's own syslog: this library defines the C library's syslog
// entry points, so the calls of everything linked into the executable, and
// of a module it loads (the executable exports them: ENABLE_EXPORTS), land
// here and are kept instead of reaching the machine's system log.
#pragma once

#include <string>
#include <vector>

namespace zevo::test {

// One line sent to the system log.
struct LogLine {
  int priority;      // LOG_ERR is 3 (the facility bits are not kept)
  std::string text;  // formatted, e.g. "ZEVO.Core.FileServ.SMB:179 Failed to get workgroup."
};

// Forgets the lines recorded so far.
void BeginLogCapture();
// The lines recorded since BeginLogCapture, which are then forgotten.
std::vector<LogLine> TakeLogCapture();

}  // namespace zevo::test
