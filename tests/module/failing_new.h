// Makes an allocation fail on purpose, as on a machine out of memory: the
// test executable replaces the global operator new, which the module binds
// to first (its symbols come before the C++ library's), and throws
// std::bad_alloc for the allocation chosen. Only the thread that armed it
// is affected, so the test framework's own threads never see a failure.
#pragma once

namespace zevo::test {

// From now on this thread's allocations are counted, and allocation number
// `nth` (1 = the next one) throws std::bad_alloc.
void FailAllocation(long nth);
// Stops counting and failing; returns the allocations counted since
// FailAllocation, the failed one included.
long StopFailingAllocations();
// Whether the chosen allocation has thrown since FailAllocation.
bool AllocationFailed();

}  // namespace zevo::test
