/*
 * Turns a recorded settings call into the request that would undo it, without sending anything.
 * Each refusal returns before `possible` is set, with only the reason filled in. Otherwise the
 * plan gets the request, a list of differing values and a note on what the request cannot bring
 * back.
 */
#include "restore_request.h"

namespace zevo::history {
namespace {

// Switching the service and the local master browser on together gives the
// account "guest" an empty password, and no set ever gives the old one back.
bool GuestPasswordCleared(const Json::Value& before, const Json::Value& after) {
  const auto bothOn = [](const Json::Value& document) {
    return document["enable_samba"] == true && document["enable_local_master_browser"] == true;
  };
  // Only the step into the state counts: when both were already on before the call, the result is
  // false.
  return !bothOn(before) && bothOn(after);
}

}  // namespace

RestorePlan PlanRestore(const Entry& entry, const Json::Value& current) {
  RestorePlan plan;
  if (entry.method != "set") {
    plan.refusal = "entry " + std::to_string(entry.id) + " is a " + entry.method +
                   " call, which changes no settings";
    return plan;
  }
  if (!entry.before.isObject() || !entry.before["enable_samba"].isBool()) {
    plan.refusal = "entry " + std::to_string(entry.id) +
                   " holds no settings from before the call (they could not be read then)";
    return plan;
  }
  if (!current.isObject()) {
    plan.refusal = "the current settings could not be read";
    return plan;
  }
  plan.possible = true;
  plan.request = Json::objectValue;
  // Copied even when unchanged, so the request never lacks it; the loop below adds only keys that
  // differ.
  plan.request["enable_samba"] = entry.before["enable_samba"];
  for (const std::string& key : entry.before.getMemberNames()) {
    // A key missing from `current` reads as null, so it counts as changed unless its old value is
    // null too. Keys found only in `current` are not visited and stay as they are.
    if (entry.before[key] == current[key]) continue;
    plan.request[key] = entry.before[key];
    plan.changes.push_back({key, current[key], entry.before[key]});
  }
  if (GuestPasswordCleared(entry.before, entry.after)) {
    plan.notRestored.push_back(
        {"guest_password", "entry " + std::to_string(entry.id) +
                               " gave the account \"guest\" an empty password; a set never "
                               "gives back the password it had before"});
  }
  return plan;
}

}  // namespace zevo::history
