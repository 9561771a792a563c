/*
 * Works out the call that would undo a recorded set or remove, without sending it. PlanRestore
 * turns away entries of other methods, hands over to the profile's own plan function where there
 * is one, and otherwise builds a set request from the differences between entry.before and the
 * current settings. Each path ends in a RestorePlan that is either possible, with its version and
 * request filled in, or carries a refusal.
 */
#include "history/restore_request.h"

#include "describe/description_json.h"
#include "profiles/profile_list.h"

namespace zevo::history {

namespace {

// The plan of a profile that makes its own call back.
RestorePlan ProfilePlan(const profiles::Profile& profile, const Entry& entry,
                        const Json::Value& current, int version) {
  RestorePlan plan;
  // The last member is null because no request exists yet: the profile's plan makes it.
  const profiles::RestoreCase restore{entry.id, entry.before, entry.after, Json::Value()};
  profiles::RestoreStep step = profile.restore.plan(restore, entry.request, current);
  if (!step.refusal.empty()) {
    plan.refusal = std::move(step.refusal);
    return plan;
  }
  plan.possible = true;
  plan.version = version;
  plan.method = std::move(step.method);
  plan.request = std::move(step.request);
  // The list starts from the state the profile's step reports, not from `current`.
  plan.changes = ChangedKeys(step.now, entry.before);
  for (auto& [key, reason] : step.notRestored) plan.notRestored.push_back({key, reason});
  return plan;
}

}  // namespace

RestorePlan PlanRestore(const Entry& entry, const Json::Value& current, int version) {
  RestorePlan plan;
  const profiles::Profile* profile = profiles::Find(entry.api);
  // The methods that change settings: the SMB settings' set, the shares'
  // set and remove.
  if (entry.method != "set" && entry.method != "remove") {
    plan.refusal = "entry " + std::to_string(entry.id) + " is a " + entry.method +
                   " call, which changes no settings";
    return plan;
  }
  if (profile != nullptr && profile->restore.plan != nullptr) {
    return ProfilePlan(*profile, entry, current, version);
  }
  const char* required = profile == nullptr ? nullptr : profile->restore.requiredKey;
  // An API without a profile leaves `required` null and ends here, which is why the code below may
  // dereference `profile` unchecked.
  if (required == nullptr || !entry.before.isObject() || !entry.before[required].isBool()) {
    plan.refusal = "entry " + std::to_string(entry.id) +
                   " holds no settings from before the call (they could not be read then)";
    return plan;
  }
  if (!current.isObject()) {
    plan.refusal = "the current settings could not be read";
    return plan;
  }
  plan.possible = true;
  plan.version = version;
  plan.request = Json::objectValue;
  // Sent even when unchanged, and then absent from `changes`.
  plan.request[required] = entry.before[required];
  // With before {r: true, a: 1, b: 5}, current {r: true, a: 2, b: 5} and r required, the request
  // is {r: true, a: 1} and `changes` holds only a, from 2 to 1. A key found only in `current` is
  // left alone.
  for (const std::string& key : entry.before.getMemberNames()) {
    if (entry.before[key] == current[key]) continue;
    plan.request[key] = entry.before[key];
    plan.changes.push_back({key, current[key], entry.before[key]});
  }
  // A key the module takes only along with another brings that one's value
  // from before too, or the module would refuse or ignore the key.
  for (const describe::Pair& pair : describe::PairsOf(profile->keys, version)) {
    if (plan.request.isMember(pair.key) && entry.before.isMember(pair.with)) {
      plan.request[pair.with] = entry.before[pair.with];
    }
  }
  // Made after the pairs are added, so the rules judge the finished request.
  const profiles::RestoreCase restore{entry.id, entry.before, entry.after, plan.request};
  // The table ends at a null key, and an empty reason means that the rule does not apply to this
  // entry.
  for (const profiles::NotRestoredRule* rule = profile->restore.notRestored; rule->key != nullptr;
       ++rule) {
    std::string reason = rule->reason(restore);
    if (!reason.empty()) plan.notRestored.push_back({rule->key, std::move(reason)});
  }
  return plan;
}

}  // namespace zevo::history
