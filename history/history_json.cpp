/*
 * Turns history entries, and the lists of changed and not restored keys, into JSON. The whole form
 * of an entry is built on its summary, so a member added to the summary appears in both.
 */
#include "history/history_json.h"

#include "profiles/line_meanings.h"

namespace zevo::history {

// Starting from an array value makes an empty list come out as [] rather than null.
Json::Value ChangesJson(const std::vector<ChangedKey>& changes) {
  Json::Value list(Json::arrayValue);
  for (const ChangedKey& change : changes) {
    Json::Value item(Json::objectValue);
    item["key"] = change.key;
    item["before"] = change.before;
    item["after"] = change.after;
    list.append(item);
  }
  return list;
}

Json::Value NotRestoredJson(const std::vector<NotRestored>& notRestored) {
  Json::Value list(Json::arrayValue);
  for (const NotRestored& item : notRestored) {
    Json::Value entry(Json::objectValue);
    entry["key"] = item.key;
    entry["reason"] = item.reason;
    list.append(entry);
  }
  return list;
}

Json::Value EntrySummary(const Entry& entry) {
  Json::Value json(Json::objectValue);
  json["id"] = static_cast<Json::Int64>(entry.id);
  json["time"] = entry.time;
  json["user"] = entry.user;
  json["client"] = entry.client;
  json["api"] = entry.api;
  json["version"] = entry.version;
  json["method"] = entry.method;
  json["request"] = entry.request;
  json["reply"] = entry.reply;
  // Null marks an entry that is no restore: restoreOf 0 gives null, 7 gives 7.
  json["restore_of"] =
      entry.restoreOf > 0 ? Json::Value(static_cast<Json::Int64>(entry.restoreOf)) : Json::Value();
  // Worked out from the two settings documents on each call, as the entry holds no list of
  // changes.
  json["changes"] = ChangesJson(ChangedKeys(entry.before, entry.after));
  json["files"] = entry.files;
  return json;
}

Json::Value EntryWhole(const Entry& entry) {
  Json::Value json = EntrySummary(entry);
  json["before"] = entry.before;
  json["after"] = entry.after;
  // An empty id is shown as null, not as "".
  json["call_id"] = entry.callId.empty() ? Json::Value() : Json::Value(entry.callId);
  json["log"] = profiles::WithMeanings(entry.log);
  return json;
}

}  // namespace zevo::history
