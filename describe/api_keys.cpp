/*
 * Finds an API's tables by exact name and tests version bits.
 */
#include "describe/api_keys.h"

#include <string.h>

namespace zevo::describe {

bool InVersion(Versions versions, int version) {
  // The range is checked first, since shifting a 32-bit value by 32 or more is undefined.
  return version > 0 && version < 32 && (versions & (1u << version)) != 0;
}

const ApiKeys* FindApiKeys(const char* api) {
  static const ApiKeys* const kApis[] = {&kSmbKeys, nullptr};
  for (const ApiKeys* const* keys = kApis; *keys != nullptr; ++keys) {
    if (strcmp((*keys)->api, api) == 0) return *keys;
  }
  return nullptr;
}

}  // namespace zevo::describe
