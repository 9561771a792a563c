// The description of an API version as the JSON that the server serves at
// GET /api/describe/{api}/{version} (its shape is in the README) and that
// the restore reads its pairs from.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "describe/api_keys.h"

namespace zevo::describe {

// The description of the API of `keys` in `version` (its decimal text, as
// in a URL), or null when `keys` is null or has no such version.
Json::Value DescriptionJson(const ApiKeys* keys, const std::string& version);

// The keys of `keys` in `version` (none when it is null) that the module takes only together, in
// the description's order: a set that carries `key` carries `with` too.
struct Pair {
  std::string key;
  std::string with;
};
std::vector<Pair> PairsOf(const ApiKeys* keys, int version);

}  // namespace zevo::describe
