/*
 * Answers requests on the history: a page of entries, one entry whole, what a restore would do,
 * and the restore itself. Each returns an Answer, made by Found around its data or by Refusal
 * around an outcome and a reason. Reading opens the database anew per request, while the restore
 * also goes through a RecordedCall, which holds the lock and runs the module. Both restore paths
 * look up the entry, make a plan from it and the current settings, and describe that plan with
 * PlanJson. Database failures are reported to the store's FaultLog, and a successful read clears
 * it.
 */
#include "history/history_api.h"

#include <cstdint>
#include <memory>

#include "history/fault_log.h"
#include "history/history_database.h"
#include "history/history_json.h"
#include "history/history_numbers.h"
#include "history/recorded_call.h"
#include "history/restore_request.h"
#include "profiles/profile_list.h"

namespace zevo::history {
namespace {

constexpr std::int64_t kLargestId = INT64_MAX;

Answer Found(Json::Value data) {
  Answer answer;
  answer.data = std::move(data);
  return answer;
}

Answer Refusal(Outcome outcome, const std::string& reason) {
  Answer answer;
  answer.outcome = outcome;
  answer.reason = reason;
  return answer;
}

// For faults of the database, not of the request: the reason goes to the fault log as well as to
// the client.
Answer Unavailable(const HistoryStore& store, const std::string& reason) {
  store.faults->Report(reason);
  return Refusal(Outcome::kUnavailable, reason);
}

Answer BadId(const std::string& idText) {
  return Refusal(Outcome::kBadRequest,
                 "\"" + idText + "\" is no entry id (a positive whole number)");
}

// Reads the entry of `idText`; otherwise `*refusal` says why not.
bool FindEntry(const HistoryStore& store, const std::string& idText, Entry* entry,
               Answer* refusal) {
  std::int64_t id = 0;
  // Checked before the database is opened, so a malformed id is answered as a bad request and
  // never logged as a fault of the history.
  if (!ParsePositive(idText, kLargestId, &id)) {
    *refusal = BadId(idText);
    return false;
  }
  std::string error;
  const std::unique_ptr<Database> database = Database::OpenForReading(store.databasePath, &error);
  bool found = false;
  if (database == nullptr || !database->Read(id, entry, &found, &error)) {
    *refusal = Unavailable(store, error);
    return false;
  }
  if (!found) {
    *refusal = Refusal(Outcome::kNone, "there is no history entry " + idText +
                                           " (the history keeps the newest " +
                                           std::to_string(kKeptEntries) + ")");
    return false;
  }
  store.faults->Clear();
  return true;
}

// limit=N (1 to kKeptEntries) and before=ID, each at most once, nothing else.
bool ReadListQuery(const QueryParams& query, std::int64_t* limit, std::int64_t* beforeId,
                   Answer* refusal) {
  bool sawLimit = false;
  bool sawBefore = false;
  for (const auto& [name, value] : query) {
    // Points at the flag of the parameter at hand, null for an unknown name. A repeat is refused
    // even with the same value, as in limit=5 twice.
    bool* seen = name == "limit" ? &sawLimit : name == "before" ? &sawBefore : nullptr;
    if (seen == nullptr) {
      *refusal = Refusal(Outcome::kBadRequest,
                         "unknown query parameter \"" + name + "\" (limit and before are known)");
      return false;
    }
    if (*seen) {
      *refusal =
          Refusal(Outcome::kBadRequest, "the query parameter \"" + name + "\" is given twice");
      return false;
    }
    *seen = true;
    const bool isLimit = name == "limit";
    // Limit is bounded by kKeptEntries here, before ListHistory narrows it to int for the
    // database.
    if (!ParsePositive(value, isLimit ? kKeptEntries : kLargestId, isLimit ? limit : beforeId)) {
      *refusal = Refusal(Outcome::kBadRequest,
                         isLimit ? "limit must be a whole number from 1 to " +
                                       std::to_string(kKeptEntries)
                                 : "before must be an entry id (a positive whole number)");
      return false;
    }
  }
  return true;
}

Json::Value PlanJson(const Entry& entry, const RestorePlan& plan) {
  Json::Value data(Json::objectValue);
  data["restore_of"] = static_cast<Json::Int64>(entry.id);
  data["api"] = entry.api;
  data["version"] = plan.version;
  data["method"] = plan.method;
  data["request"] = plan.request;
  data["changes"] = ChangesJson(plan.changes);
  data["not_restored"] = NotRestoredJson(plan.notRestored);
  return data;
}

}  // namespace

Answer ListHistory(const HistoryStore& store, const QueryParams& query) {
  std::int64_t limit = kDefaultListLimit;
  // 0 means no bound: List adds its WHERE clause only for an id above 0.
  std::int64_t beforeId = 0;
  Answer refusal;
  if (!ReadListQuery(query, &limit, &beforeId, &refusal)) return refusal;

  std::string error;
  const std::unique_ptr<Database> database = Database::OpenForReading(store.databasePath, &error);
  std::vector<Entry> entries;
  if (database == nullptr ||
      !database->List(static_cast<int>(limit), beforeId, &entries, &error)) {
    return Unavailable(store, error);
  }
  store.faults->Clear();
  Json::Value data(Json::objectValue);
  // Set even when no entry follows, so that an empty history answers [] and not null.
  data["entries"] = Json::arrayValue;
  // Entries come newest first, so the last one has the lowest id. With ids 5, 4, 3 and limit=2,
  // the first page holds 5 and 4 and gives next_before 4; the second holds 3 and gives null. If
  // the last page is exactly full, one more request returns an empty page.
  for (const Entry& entry : entries) data["entries"].append(EntrySummary(entry));
  // Where the next page starts, when this one is full.
  data["next_before"] = static_cast<std::int64_t>(entries.size()) == limit
                            ? Json::Value(static_cast<Json::Int64>(entries.back().id))
                            : Json::Value();
  return Found(std::move(data));
}

Answer ShowHistoryEntry(const HistoryStore& store, const std::string& idText) {
  Entry entry;
  Answer refusal;
  if (!FindEntry(store, idText, &entry, &refusal)) return refusal;
  return Found(EntryWhole(entry));
}

Answer PreviewRestore(const std::vector<ZEVO::APITableRow>& rows, const HistoryStore& store,
                      const std::string& idText, const RestorePreviewer& previewer) {
  Entry entry;
  Answer refusal;
  if (!FindEntry(store, idText, &entry, &refusal)) return refusal;
  // No RecordedCall is held here, so the settings may change after the preview; RestoreEntry
  // therefore makes its own plan and does not take this one over.
  const RestorePlan plan = PlanRestore(entry, SettingsFromGetCall(rows, entry.api),
                                       profiles::CurrentVersion(rows, entry.api));
  if (!plan.possible) return Refusal(Outcome::kNothingToRestore, plan.refusal);

  Json::Value preview;
  std::string error;
  if (!previewer(entry.api, plan.method, plan.request, &preview, &error)) {
    return Refusal(Outcome::kFailed, "the restore could not be previewed: " + error);
  }
  Json::Value data = PlanJson(entry, plan);
  data["preview"] = preview;
  return Found(std::move(data));
}

Answer RestoreEntry(const std::vector<ZEVO::APITableRow>& rows, const HistoryStore& store,
                    const std::string& idText, const std::string& user,
                    const std::string& client, dispatch::CallResult* ran) {
  // Set first, so that after any early return below the caller sees that no call was run.
  ran->outcome = dispatch::CallOutcome::kNoRow;
  Entry entry;
  Answer refusal;
  if (!FindEntry(store, idText, &entry, &refusal)) return refusal;

  // Planned and run under the history's lock: no other recorded call can
  // change the settings between reading them and bringing them back.
  RecordedCall recorded(rows, entry.api, store);
  std::string error;
  // Comes before the plan and the call: when the history cannot be opened, the restore is refused
  // and no setting is changed.
  if (recorded.database(&error) == nullptr) return Unavailable(store, error);
  const RestorePlan plan = PlanRestore(entry, recorded.SettingsBefore(),
                                       profiles::CurrentVersion(rows, entry.api));
  if (!plan.possible) return Refusal(Outcome::kNothingToRestore, plan.refusal);

  // The id of the restored entry goes along, so that the new entry can refer to it.
  const RecordedResult result = recorded.Run(plan.version, plan.method, plan.request, user, client, entry.id);
  *ran = result.call;
  if (result.call.outcome == dispatch::CallOutcome::kNoRow) {
    return Refusal(Outcome::kNone, result.call.reason);
  }
  // The caller still gets the call's full result through `*ran`, which was filled before these
  // checks.
  if (result.call.outcome == dispatch::CallOutcome::kModuleFault) {
    return Refusal(Outcome::kFailed, result.call.reason);
  }
  Json::Value data = PlanJson(entry, plan);
  data["reply"] = result.call.reply;
  // An id of 0 means the call ran but was not recorded. The settings may already have changed by
  // then, so the answer still carries the reply, with a null entry and the reason in
  // history_error.
  data["entry"] =
      result.entryId > 0 ? Json::Value(static_cast<Json::Int64>(result.entryId)) : Json::Value();
  if (result.entryId == 0) data["history_error"] = result.historyError;
  return Found(std::move(data));
}

}  // namespace zevo::history
