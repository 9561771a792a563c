// The description of an API version as the JSON that the server serves at
// GET /api/describe/{api}/{version} (its shape is in the README) and that
// the restore reads its pairs from.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "describe/api_keys.h"

namespace zevo::describe {

// The description of `api` in `version` (its decimal text, as in a URL), or
// null when there is none for that API or version.
Json::Value DescriptionJson(const std::string& api, const std::string& version);

// The keys of `api` in `version` that the module takes only together, in
// the description's order: a set that carries `key` carries `with` too.
struct Pair {
  std::string key;
  std::string with;
};
std::vector<Pair> PairsOf(const std::string& api, int version);

}  // namespace zevo::describe
