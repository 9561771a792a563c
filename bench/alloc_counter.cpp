/*
 * With ZEVO_COUNT_ALLOCATIONS defined, malloc, calloc and realloc add one to a shared atomic
 * counter and then call glibc's internal functions; without it nothing is wrapped and the count
 * stays 0.
 */
#include "bench/alloc_counter.h"

#include <atomic>
#include <cstddef>

namespace zevo::bench {
namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// Relaxed order is enough: only the total matters, and no other data is published through it.
inline void CountAllocation() { gAllocations.fetch_add(1, std::memory_order_relaxed); }

#ifdef ZEVO_COUNT_ALLOCATIONS
uint64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
bool AllocationsCounted() { return true; }
#else
uint64_t AllocationCount() { return 0; }
bool AllocationsCounted() { return false; }
#endif

}  // namespace zevo::bench

#ifdef ZEVO_COUNT_ALLOCATIONS
// glibc's own allocator under its internal names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  zevo::bench::CountAllocation();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  zevo::bench::CountAllocation();
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  zevo::bench::CountAllocation();
  return __libc_realloc(block, size);
}
}  // extern "C"
#endif
