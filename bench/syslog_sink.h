// The benchmark executable's own syslog: the module's calls bind to these
// definitions (the executable exports them), so nothing reaches the
// machine's system log. The module logs only on failures; the last line is
// kept to explain one.
#pragma once

#include <string>

namespace zevo::bench {

std::string LastLogLine();

}  // namespace zevo::bench
