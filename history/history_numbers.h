// The numbers a client sends the history API (entry ids, limits), read
// strictly: junk is refused, never guessed at.
#pragma once

#include <cstdint>
#include <string>

namespace zevo::history {

// A positive whole number in plain decimal digits: no sign, blank, leading
// zero or anything after it, at most `max`. False on anything else.
bool ParsePositive(const std::string& text, std::int64_t max, std::int64_t* value);

}  // namespace zevo::history
