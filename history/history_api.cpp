#include "history/history_api.h"

#include <cstdint>
#include <memory>

#include "history/fault_log.h"
#include "history/history_database.h"
#include "history/history_json.h"
#include "history/history_numbers.h"
#include "history/recorded_call.h"
#include "history/restore_request.h"
#include "dispatch/strict_json.h"

namespace zevo::history {
namespace {

constexpr std::int64_t kLargestId = INT64_MAX;

ApiAnswer Success(const Json::Value& data) {
  ApiAnswer answer;
  answer.body["success"] = true;
  answer.body["data"] = data;
  return answer;
}

ApiAnswer Refusal(int status, const std::string& reason) {
  ApiAnswer answer;
  answer.status = status;
  answer.body["success"] = false;
  answer.body["error"]["reason"] = reason;
  return answer;
}

ApiAnswer Unavailable(const std::string& reason) {
  ProcessFaultLog().Report(reason);
  return Refusal(503, "the history is unavailable: " + reason);
}

ApiAnswer BadId(const std::string& idText) {
  return Refusal(400, "\"" + idText + "\" is no entry id (a positive whole number)");
}

// Reads the entry of `idText`; otherwise `*refusal` says why not.
bool FindEntry(const std::string& databasePath, const std::string& idText, Entry* entry,
               ApiAnswer* refusal) {
  std::int64_t id = 0;
  if (!ParsePositive(idText, kLargestId, &id)) {
    *refusal = BadId(idText);
    return false;
  }
  std::string error;
  const std::unique_ptr<Database> database = Database::Open(databasePath, &error);
  bool found = false;
  if (database == nullptr || !database->Read(id, entry, &found, &error)) {
    *refusal = Unavailable(error);
    return false;
  }
  if (!found) {
    *refusal = Refusal(404, "there is no history entry " + idText +
                                " (the history keeps the newest " +
                                std::to_string(kKeptEntries) + ")");
    return false;
  }
  ProcessFaultLog().Clear();
  return true;
}

// limit=N (1 to kKeptEntries) and before=ID, each at most once, nothing else.
bool ReadListQuery(const QueryParams& query, std::int64_t* limit, std::int64_t* beforeId,
                   ApiAnswer* refusal) {
  bool sawLimit = false;
  bool sawBefore = false;
  for (const auto& [name, value] : query) {
    bool* seen = name == "limit" ? &sawLimit : name == "before" ? &sawBefore : nullptr;
    if (seen == nullptr) {
      *refusal = Refusal(400, "unknown query parameter \"" + name + "\" (limit and before are known)");
      return false;
    }
    if (*seen) {
      *refusal = Refusal(400, "the query parameter \"" + name + "\" is given twice");
      return false;
    }
    *seen = true;
    const bool isLimit = name == "limit";
    if (!ParsePositive(value, isLimit ? kKeptEntries : kLargestId, isLimit ? limit : beforeId)) {
      *refusal = Refusal(400, isLimit ? "limit must be a whole number from 1 to " +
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
  data["version"] = 3;
  data["method"] = "set";
  data["request"] = plan.request;
  data["changes"] = ChangesJson(plan.changes);
  data["not_restored"] = NotRestoredJson(plan.notRestored);
  return data;
}

}  // namespace

ApiAnswer ListHistory(const std::string& databasePath, const QueryParams& query) {
  std::int64_t limit = kDefaultListLimit;
  std::int64_t beforeId = 0;
  ApiAnswer refusal;
  if (!ReadListQuery(query, &limit, &beforeId, &refusal)) return refusal;

  std::string error;
  const std::unique_ptr<Database> database = Database::Open(databasePath, &error);
  std::vector<Entry> entries;
  if (database == nullptr ||
      !database->List(static_cast<int>(limit), beforeId, &entries, &error)) {
    return Unavailable(error);
  }
  ProcessFaultLog().Clear();
  Json::Value data(Json::objectValue);
  data["entries"] = Json::arrayValue;
  for (const Entry& entry : entries) data["entries"].append(EntrySummary(entry));
  // Where the next page starts, when this one is full.
  data["next_before"] = static_cast<std::int64_t>(entries.size()) == limit
                            ? Json::Value(static_cast<Json::Int64>(entries.back().id))
                            : Json::Value();
  return Success(data);
}

ApiAnswer ShowHistoryEntry(const std::string& databasePath, const std::string& idText) {
  Entry entry;
  ApiAnswer refusal;
  if (!FindEntry(databasePath, idText, &entry, &refusal)) return refusal;
  return Success(EntryWhole(entry));
}

ApiAnswer PreviewRestore(const std::vector<ZEVO::APITableRow>& rows,
                         const std::string& databasePath, const std::string& idText,
                         const RestorePreviewer& previewer) {
  Entry entry;
  ApiAnswer refusal;
  if (!FindEntry(databasePath, idText, &entry, &refusal)) return refusal;
  const RestorePlan plan = PlanRestore(entry, ReadSettings(rows, entry.api));
  if (!plan.possible) return Refusal(409, plan.refusal);

  Json::Value preview;
  std::string error;
  if (!previewer(entry.api, plan.request, &preview, &error)) {
    return Refusal(500, "the restore could not be previewed: " + error);
  }
  Json::Value data = PlanJson(entry, plan);
  data["preview"] = preview;
  return Success(data);
}

ApiAnswer RestoreEntry(const std::vector<ZEVO::APITableRow>& rows,
                       const std::string& databasePath, const std::string& idText,
                       const std::string& user, host::CallResult* ran) {
  ran->outcome = host::CallOutcome::kNoRow;
  Entry entry;
  ApiAnswer refusal;
  if (!FindEntry(databasePath, idText, &entry, &refusal)) return refusal;

  // Planned and run under the history's lock: no other recorded call can
  // change the settings between reading them and bringing them back.
  RecordedCall recorded(rows, entry.api, databasePath, &ProcessFaultLog());
  std::string error;
  if (recorded.database(&error) == nullptr) return Unavailable(error);
  const RestorePlan plan = PlanRestore(entry, recorded.SettingsBefore());
  if (!plan.possible) return Refusal(409, plan.refusal);

  const RecordedResult result = recorded.Run(3, "set", plan.request, user, entry.id);
  *ran = result.call;
  if (result.call.outcome == host::CallOutcome::kNoRow) return Refusal(404, result.call.reason);
  if (result.call.outcome == host::CallOutcome::kModuleFault) {
    return Refusal(500, result.call.reason);
  }
  Json::Value data = PlanJson(entry, plan);
  data["reply"] = Json::Value();
  Json::Value reply;
  std::string ignored;
  if (host::ParseStrictJson(result.call.line, &reply, &ignored)) data["reply"] = reply;
  data["entry"] =
      result.entryId > 0 ? Json::Value(static_cast<Json::Int64>(result.entryId)) : Json::Value();
  if (result.entryId == 0) data["history_error"] = result.historyError;
  return Success(data);
}

}  // namespace zevo::history
