// A mutation that knows the settings document: it gives one key of the
// module's a value from a pool of the values most likely to break it
// (wrong types, numbers at the edges of the integer range, texts with line
// breaks, NUL, trailing backslashes, Samba substitutions and section
// headers, texts around the size of the module's buffers, deep nesting),
// removes a key, or changes the header. libFuzzer's byte mutations alone
// seldom turn a short text into a thousand-byte one that is still JSON.
#pragma once

#include <random>

#include "fuzz/fuzz_input.h"

namespace zevo::fuzz {

void MutateSettings(FuzzInput* input, std::minstd_rand& random);

}  // namespace zevo::fuzz
