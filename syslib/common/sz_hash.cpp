// The string hash: one block holding the header and the entry array, so
// that growing it really moves the hash and a stale pointer kept by a caller
// is caught (use after free under AddressSanitizer). Entries are kept in
// insertion order and looked up linearly: sections hold a few dozen keys.
#include "syslib/common/sz_hash.h"

#include <cstdlib>
#include <cstring>

#include "syslib/common/last_error.h"

namespace zevo::syslib {
namespace {

// Both strings are heap copies owned by the entry. Only the first nItems slots own anything; slots
// beyond them may hold zeros or stale pointers.
struct HashEntry {
  char* key;
  char* value;
};

HashEntry* Entries(const VLIBSZHASH* hash) { return static_cast<HashEntry*>(hash->pItems); }

size_t BlockSize(int capacity) {
  return sizeof(VLIBSZHASH) + sizeof(HashEntry) * static_cast<size_t>(capacity);
}

// A block for `capacity` entries with its entry array right after the header.
VLIBSZHASH* NewBlock(int capacity) {
  auto* hash = static_cast<VLIBSZHASH*>(std::calloc(1, BlockSize(capacity)));
  if (hash == nullptr) return nullptr;
  hash->nSize = capacity;
  // The array pointer leads into the hash's own block, so it must be set anew for each block and
  // never copied from another; ValidHash relies on it.
  hash->pItems = hash + 1;
  return hash;
}

int IndexOf(const VLIBSZHASH* hash, const char* key) {
  const HashEntry* entries = Entries(hash);
  for (int i = 0; i < hash->nItems; ++i) {
    if (std::strcmp(entries[i].key, key) == 0) return i;
  }
  return -1;
}

// Moves the hash into a block twice as large.
bool Grow(VLIBSZHASH** hash) {
  VLIBSZHASH* old = *hash;
  // Keeps the doubling within int: a capacity of 16777216 may still grow to 33554432, and that one
  // is refused. HashSet reports the refusal as out of memory.
  if (old->nSize > (1 << 24)) return false;
  VLIBSZHASH* moved = NewBlock(old->nSize * 2);
  if (moved == nullptr) return false;
  moved->nItems = old->nItems;
  // Only the pointers are copied; the strings stay where they are and now belong to the new block,
  // so the old block is freed without them.
  std::memcpy(moved->pItems, old->pItems, sizeof(HashEntry) * static_cast<size_t>(old->nItems));
  std::free(old);
  *hash = moved;
  return true;
}

}  // namespace

bool ValidHash(const VLIBSZHASH* hash) {
  return hash != nullptr && hash->pItems == hash + 1 && hash->nItems >= 0 &&
         hash->nItems <= hash->nSize;
}

VLIBSZHASH* HashCreate(int sizeHint) {
  // Hints are clamped to 1..8: 0 gives 1, 5 gives 5, 100 gives 8. Zero must not get through, since
  // doubling it would never make room.
  const int capacity = sizeHint < 1 ? 1 : (sizeHint < kHashFirstCapacity ? sizeHint : kHashFirstCapacity);
  VLIBSZHASH* hash = NewBlock(capacity);
  if (hash == nullptr) SYSLIB_ERROR(kErrNoMemory);
  return hash;
}

void HashDestroy(VLIBSZHASH* hash) {
  if (hash == nullptr) return;
  HashEntry* entries = Entries(hash);
  for (int i = 0; i < hash->nItems; ++i) {
    std::free(entries[i].key);
    std::free(entries[i].value);
  }
  std::free(hash);
}

// The value stays owned by the hash. It survives growth, but not a replacement of the value, the
// key's removal or HashDestroy.
const char* HashFind(const VLIBSZHASH* hash, const char* key) {
  const int index = IndexOf(hash, key);
  return index < 0 ? nullptr : Entries(hash)[index].value;
}

void HashEntryAt(const VLIBSZHASH* hash, int index, const char** key, const char** value) {
  const HashEntry& entry = Entries(hash)[index];
  if (key != nullptr) *key = entry.key;
  if (value != nullptr) *value = entry.value;
}

bool HashSet(VLIBSZHASH** hash, const char* key, const char* value) {
  if (*hash == nullptr && (*hash = HashCreate(kHashFirstCapacity)) == nullptr) return false;
  // Copied before the old value is freed, so `value` may be a string this hash returned earlier,
  // and a failed copy leaves the entry as it was.
  char* copy = strdup(value);
  if (copy == nullptr) {
    SYSLIB_ERROR(kErrNoMemory);
    return false;
  }
  const int index = IndexOf(*hash, key);
  if (index >= 0) {
    std::free(Entries(*hash)[index].value);
    Entries(*hash)[index].value = copy;
    return true;
  }
  char* keyCopy = strdup(key);
  // Growing comes last, once both copies exist, so a failure here leaves the old block and its
  // entries in place. Replacing a value never gets this far and never moves the hash.
  if (keyCopy == nullptr || ((*hash)->nItems == (*hash)->nSize && !Grow(hash))) {
    std::free(keyCopy);
    std::free(copy);
    SYSLIB_ERROR(kErrNoMemory);
    return false;
  }
  Entries(*hash)[(*hash)->nItems++] = {keyCopy, copy};
  return true;
}

}  // namespace zevo::syslib

using namespace zevo::syslib;

extern "C" {

VLIBSZHASH* VLIBCSzHashAlloc(int sizeHint) {
  if (SYSLIB_FAULT("VLIBCSzHashAlloc", nullptr)) return nullptr;
  if (sizeHint < 0) {
    SYSLIB_ERROR(kErrInvalid);
    return nullptr;
  }
  return HashCreate(sizeHint);
}

void VLIBCSzHashFree(VLIBSZHASH* hash) {
  SYSLIB_COUNT_CALL("VLIBCSzHashFree");
  HashDestroy(hash);
}

const char* VLIBCSzHashGetValue(const VLIBSZHASH* hash, const char* key) {
  if (SYSLIB_FAULT("VLIBCSzHashGetValue", key)) return nullptr;
  if (!ValidHash(hash) || key == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return nullptr;
  }
  // A key that is not there gives null without recording an error, unlike the invalid arguments
  // above.
  return HashFind(hash, key);
}

int VLIBCSzHashSetValue(VLIBSZHASH** hash, const char* key, const char* value) {
  if (SYSLIB_FAULT("VLIBCSzHashSetValue", key)) return -1;
  // A null *hash is allowed and gets a new hash; a null `hash` is not, as there would be nowhere
  // to store the moved block.
  if (hash == nullptr || (*hash != nullptr && !ValidHash(*hash)) || key == nullptr ||
      value == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  return HashSet(hash, key, value) ? 0 : -1;
}

int VLIBCSzHashRemoveKey(VLIBSZHASH* hash, const char* key) {
  if (SYSLIB_FAULT("VLIBCSzHashRemoveKey", key)) return -1;
  if (!ValidHash(hash) || key == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  const int index = IndexOf(hash, key);
  // Removing an absent key counts as success.
  if (index < 0) return 0;
  HashEntry* entries = Entries(hash);
  std::free(entries[index].key);
  std::free(entries[index].value);
  // Close the gap so that the other entries keep their order.
  std::memmove(&entries[index], &entries[index + 1],
               sizeof(HashEntry) * static_cast<size_t>(hash->nItems - index - 1));
  // The capacity stays. The slot now past the end may still repeat the last entry's pointers, and
  // lowering the count keeps HashDestroy from freeing them twice.
  --hash->nItems;
  return 0;
}

// Indexes follow insertion order and shift down after a removal: once entry 2 is removed, the
// former entry 3 answers to 2. The strings handed out remain the hash's.
int VLIBCSzHashGetEntry(const VLIBSZHASH* hash, int index, const char** key,
                        const char** value) {
  if (SYSLIB_FAULT("VLIBCSzHashGetEntry", nullptr)) return -1;
  if (!ValidHash(hash) || index < 0 || index >= hash->nItems) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  HashEntryAt(hash, index, key, value);
  return 0;
}

}  // extern "C"
