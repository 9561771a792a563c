// Inside the library: the string hash without the fault checks and call
// counts of its public functions, for the library's own use.
#pragma once

#include "platform/zevo_system_library.h"

namespace zevo::syslib {

// The most entries a new hash holds before it first grows, whatever the hint.
constexpr int kHashFirstCapacity = 8;

// True for a hash made here whose counts are in range.
bool ValidHash(const VLIBSZHASH* hash);
// An empty hash; null (last error recorded) when out of memory.
VLIBSZHASH* HashCreate(int sizeHint);
void HashDestroy(VLIBSZHASH* hash);
// The value under `key` (compared exactly), or null.
const char* HashFind(const VLIBSZHASH* hash, const char* key);
// The key and value of entry `index`, which the caller has checked.
void HashEntryAt(const VLIBSZHASH* hash, int index, const char** key, const char** value);
// Adds or replaces; a full hash moves to a new, larger block and *hash is
// updated. A null *hash gets a new hash. False (last error recorded) when
// out of memory; the hash is then unchanged.
bool HashSet(VLIBSZHASH** hash, const char* key, const char* value);

}  // namespace zevo::syslib
