// Where a call came from, as its entry keeps it: the client's own name for
// itself (X-Zevo-Client, else its User-Agent; "zevo-api call" from a shell).
// Whatever a client sends is bounded and escaped, so that an entry never
// holds control characters, invalid UTF-8 or an endless header.
#pragma once

#include <cstddef>
#include <string>

namespace zevo::history {

// The longest client text kept, escapes included; a longer one ends in "...".
constexpr std::size_t kClientTextBytes = 120;

// Printable ASCII as it is, a backslash doubled, every other byte as \xNN.
std::string ClientText(const std::string& raw);

}  // namespace zevo::history
