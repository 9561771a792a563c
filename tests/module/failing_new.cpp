// The replaced operator new and delete of the test executable.
#include "tests/module/failing_new.h"

#include <cstdlib>
#include <new>

namespace zevo::test {
namespace {

// One thread's plan for a single forced failure. FailAllocation fills it, Fails counts against it
// at each allocation, and both forms of operator new consult it before they reach malloc.
struct ThreadFaults {
  bool armed = false;
  long counted = 0;
  long nth = 0;
  bool failed = false;
};

// Trivially destructible, so it is usable while the thread ends.
thread_local ThreadFaults tFaults;

// True when this allocation is the one to fail.
bool Fails() {
  ThreadFaults& faults = tFaults;
  if (!faults.armed) return false;
  // With nth 3 the counts 1 and 2 pass, 3 fails, and 4 onwards succeed again while still being
  // counted, so one arming gives at most one failure.
  if (++faults.counted != faults.nth) return false;
  faults.failed = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (Fails()) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
  // one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AllocateOrNull(std::size_t size) noexcept {
  if (Fails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailAllocation(long nth) { tFaults = ThreadFaults{true, 0, nth, false}; }

long StopFailingAllocations() {
  // Only the arming is cleared: the count and the failed flag stay readable until the next
  // FailAllocation.
  tFaults.armed = false;
  return tFaults.counted;
}

bool AllocationFailed() { return tFaults.failed; }

}  // namespace zevo::test

void* operator new(std::size_t size) { return zevo::test::Allocate(size); }
void* operator new[](std::size_t size) { return zevo::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return zevo::test::AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return zevo::test::AllocateOrNull(size);
}
// Every form of new above takes its block from malloc, so every delete must hand it to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
