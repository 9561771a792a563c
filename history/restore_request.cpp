#include "history/restore_request.h"

#include "describe/description_json.h"

namespace zevo::history {
namespace {

// The version of set that a restore sends.
constexpr int kRestoreVersion = 3;

// The patterns of blocked names are written only while veto files are on
// and never emptied: a restore cannot bring back an empty or unused text.
bool VetoPatternsRestorable(const Json::Value& before) {
  return before["enable_vetofile"] == true && before["vetofile"].isString() &&
         !before["vetofile"].asString().empty();
}

// Switching the service and the local master browser on together gives the
// account "guest" an empty password, and no set ever gives the old one back.
bool GuestPasswordCleared(const Json::Value& before, const Json::Value& after) {
  const auto bothOn = [](const Json::Value& document) {
    return document["enable_samba"] == true && document["enable_local_master_browser"] == true;
  };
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
  plan.request["enable_samba"] = entry.before["enable_samba"];
  for (const std::string& key : entry.before.getMemberNames()) {
    if (entry.before[key] == current[key]) continue;
    plan.request[key] = entry.before[key];
    plan.changes.push_back({key, current[key], entry.before[key]});
  }
  // A key the module takes only along with another brings that one's value
  // from before too, or the module would refuse or ignore the key.
  for (const describe::Pair& pair : describe::PairsOf(entry.api, kRestoreVersion)) {
    if (plan.request.isMember(pair.key) && entry.before.isMember(pair.with)) {
      plan.request[pair.with] = entry.before[pair.with];
    }
  }
  if (plan.request.isMember("vetofile") && !VetoPatternsRestorable(entry.before)) {
    plan.notRestored.push_back(
        {"vetofile", "the patterns of blocked names are set only while veto files are on, and "
                     "never emptied: they stay as they are now"});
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
