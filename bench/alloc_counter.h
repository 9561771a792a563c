// Counts the heap allocations of the whole process: the executable defines
// malloc, calloc and realloc (operator new and the JSON library use them)
// and hands each call on to the C library's allocator.
#pragma once

#include <cstdint>

namespace zevo::bench {

// Allocations so far. Always 0 in a sanitizer build, whose own allocator
// must not be wrapped.
uint64_t AllocationCount();
bool AllocationsCounted();

}  // namespace zevo::bench
