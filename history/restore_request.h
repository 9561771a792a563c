// The way back: the set request of the API's current version that brings
// the settings back to an entry's "before" document, and what such a set
// cannot bring back (the API's profile says).
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "history/changed_keys.h"
#include "history/history_entry.h"

namespace zevo::history {

// Something a restore leaves as it is, and why.
struct NotRestored {
  std::string key;
  std::string reason;
};

struct RestorePlan {
  bool possible = false;
  std::string refusal;              // !possible: why the entry cannot be restored
  int version = 0;                  // the version of the call to send
  std::string method = "set";       // the method to call
  Json::Value request;              // its parameters
  std::vector<ChangedKey> changes;  // what it changes: from the current value to the one before
  std::vector<NotRestored> notRestored;
};

// `current` is the document read now by the get of `version`, the API's
// current one. The request carries the profile's required key, every key of
// entry.before whose current value differs from it, and the keys the module
// takes only along with those; the module applies them by its own rules.
// A profile with its own plan (the shares: a set, or a remove of a share the
// entry created) makes the call instead. An entry of an API without a
// profile holds nothing to restore.
RestorePlan PlanRestore(const Entry& entry, const Json::Value& current, int version);

}  // namespace zevo::history
