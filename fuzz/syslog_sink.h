// The fuzz target's own system log: the module's lines never leave the
// process (the fuzzer would flood the machine's log), and each is checked
// to be one line. The C library's syslog entry points are defined in this
// executable, so the module, linked in, calls these.
#pragma once

#include <string>
#include <vector>

namespace zevo::fuzz {

// Starts watching the lines written from now on.
void BeginSyslogCheck();
// The lines since BeginSyslogCheck that hold a line break before their last
// character (the request line ends in one by design), or that are empty.
std::vector<std::string> EndSyslogCheck();

}  // namespace zevo::fuzz
