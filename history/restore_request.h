// The way back: the set version 3 request that brings the settings back to
// an entry's "before" document, and what such a set cannot bring back.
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
  Json::Value request;              // the set version 3 parameters
  std::vector<ChangedKey> changes;  // what it changes: from the current value to the one before
  std::vector<NotRestored> notRestored;
};

// `current` is the version 3 document read now. The request carries
// enable_samba (which set requires), every key of entry.before whose
// current value differs from it, and the keys the module takes only along
// with those; the module applies them by its own rules.
RestorePlan PlanRestore(const Entry& entry, const Json::Value& current);

}  // namespace zevo::history
