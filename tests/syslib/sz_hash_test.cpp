// The string hash: order, replacement, removal and moving when it grows.
#include "syslib/common/sz_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "syslib/common/last_error.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

std::string Keys(const VLIBSZHASH* hash) {
  std::string keys;
  for (int i = 0; i < hash->nItems; ++i) {
    const char* key = nullptr;
    const char* value = nullptr;
    EXPECT_EQ(VLIBCSzHashGetEntry(hash, i, &key, &value), 0);
    keys += std::string(key) + "=" + value + " ";
  }
  return keys;
}

TEST(SzHashTest, KeepsInsertionOrderThroughReplaceAndRemove) {
  VLIBSZHASH* hash = VLIBCSzHashAlloc(1024);
  ASSERT_NE(hash, nullptr);
  EXPECT_EQ(hash->nItems, 0);
  // Set takes the address of the pointer because a call that grows the hash moves it; a copy of
  // the pointer taken earlier must not be used after such a call.
  for (const char* key : {"a", "b", "c", "d"}) ASSERT_EQ(VLIBCSzHashSetValue(&hash, key, key), 0);
  // Replacing keeps the key's place: b stays second and the count stays 4, so the listing below
  // differs only in its value.
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "b", "B"), 0);
  EXPECT_EQ(Keys(hash), "a=a b=B c=c d=d ");
  ASSERT_EQ(VLIBCSzHashRemoveKey(hash, "a"), 0);
  ASSERT_EQ(VLIBCSzHashRemoveKey(hash, "c"), 0);
  // Removing a key that is not there counts as success and changes nothing.
  ASSERT_EQ(VLIBCSzHashRemoveKey(hash, "absent"), 0);
  EXPECT_EQ(Keys(hash), "b=B d=d ");
  EXPECT_EQ(hash->nItems, 2);
  EXPECT_STREQ(VLIBCSzHashGetValue(hash, "d"), "d");
  EXPECT_EQ(VLIBCSzHashGetValue(hash, "D"), nullptr) << "keys compare exactly";
  EXPECT_EQ(VLIBCSzHashGetValue(hash, "a"), nullptr);
  // Two of four entries are left, so 0 and 1 are the valid indexes and 2 is the first past the
  // end.
  EXPECT_LT(VLIBCSzHashGetEntry(hash, 2, nullptr, nullptr), 0);
  EXPECT_LT(VLIBCSzHashGetEntry(hash, -1, nullptr, nullptr), 0);
  VLIBCSzHashFree(hash);
  VLIBCSzHashFree(nullptr);
}

TEST(SzHashTest, GrowingMovesTheHashAndKeepsItsEntries) {
  VLIBSZHASH* hash = VLIBCSzHashAlloc(1024);
  // The address is kept as an integer, since the old pointer may no longer be used once the hash
  // has moved.
  const auto first = reinterpret_cast<std::uintptr_t>(hash);
  // The numbers give distinct keys, so each call adds an entry and none replaces one; the loop
  // ends with the hash exactly full.
  for (int i = 0; i < kHashFirstCapacity; ++i) {
    ASSERT_EQ(VLIBCSzHashSetValue(&hash, std::to_string(i).c_str(), "v"), 0);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(hash), first) << "moved before it was full";
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "one more", "w"), 0);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(hash), first) << "a full hash must move";
  ASSERT_EQ(hash->nItems, kHashFirstCapacity + 1);
  EXPECT_STREQ(VLIBCSzHashGetValue(hash, "0"), "v");
  EXPECT_STREQ(VLIBCSzHashGetValue(hash, "one more"), "w");
  VLIBCSzHashFree(hash);
}

TEST(SzHashTest, RefusesNullArguments) {
  // A size of 0 still gives a usable hash; only the negative size at the end of this test gives
  // null.
  VLIBSZHASH* hash = VLIBCSzHashAlloc(0);
  ASSERT_NE(hash, nullptr);
  EXPECT_LT(VLIBCSzHashSetValue(&hash, nullptr, "v"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  EXPECT_LT(VLIBCSzHashSetValue(&hash, "k", nullptr), 0);
  EXPECT_LT(VLIBCSzHashSetValue(nullptr, "k", "v"), 0);
  EXPECT_LT(VLIBCSzHashRemoveKey(nullptr, "k"), 0);
  EXPECT_EQ(VLIBCSzHashGetValue(nullptr, "k"), nullptr);
  EXPECT_EQ(VLIBCSzHashAlloc(-1), nullptr);
  VLIBCSzHashFree(hash);
}

}  // namespace
}  // namespace zevo::syslib
