/*
 * Compares two JSON objects by their top-level keys, gathered in a sorted set so that a key found
 * in both is compared once.
 */
#include "history/changed_keys.h"

#include <set>

namespace zevo::history {

std::vector<ChangedKey> ChangedKeys(const Json::Value& before, const Json::Value& after) {
  std::vector<ChangedKey> changed;
  if (!before.isObject() || !after.isObject()) return changed;
  std::set<std::string> keys;
  for (const std::string& key : before.getMemberNames()) keys.insert(key);
  for (const std::string& key : after.getMemberNames()) keys.insert(key);
  for (const std::string& key : keys) {
    // A missing key reads as null, so absent on one side and null on the other counts as no
    // change.
    const Json::Value& old = before.isMember(key) ? before[key] : Json::Value::nullSingleton();
    const Json::Value& now = after.isMember(key) ? after[key] : Json::Value::nullSingleton();
    if (old != now) changed.push_back({key, old, now});
  }
  return changed;
}

}  // namespace zevo::history
