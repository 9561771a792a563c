// Which settings a call changed: the keys whose values differ between two
// settings documents.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace zevo::history {

struct ChangedKey {
  std::string key;
  Json::Value before;  // null: the key was not in the document
  Json::Value after;
};

// Every key of either object whose values differ (type and value), in key
// order. Nothing when either document is not an object (nothing was read).
std::vector<ChangedKey> ChangedKeys(const Json::Value& before, const Json::Value& after);

}  // namespace zevo::history
