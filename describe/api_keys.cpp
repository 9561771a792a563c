/*
 * Tests a version's bit, after bounds that keep the shift defined.
 */
#include "describe/api_keys.h"

namespace zevo::describe {

bool InVersion(Versions versions, int version) {
  return version > 0 && version < 32 && (versions & (1u << version)) != 0;
}

}  // namespace zevo::describe
