// Database::WritePending, ReadPending and ClearPending: the call that holds
// the history's lock, kept as one JSON document until its entry is written.
#include "dispatch/reply_line.h"
#include "dispatch/strict_json.h"
#include "history/history_database.h"
#include "history/history_json.h"
#include "history/sqlite_statement.h"

namespace zevo::history {
namespace {

// The type checks all come before the first assignment, so a document turned down with false
// leaves `*entry` as it was. `request` and `before` are taken as they stand, null when absent.
bool EntryOfPending(const Json::Value& json, Entry* entry) {
  const char* const texts[] = {"time", "user", "client", "api", "method"};
  for (const char* key : texts) {
    if (!json[key].isString()) return false;
  }
  const Json::Value& restoreOf = json["restore_of"];
  if (!json["version"].isInt() || !(restoreOf.isNull() || restoreOf.isInt64())) return false;
  entry->time = json["time"].asString();
  entry->user = json["user"].asString();
  entry->client = json["client"].asString();
  entry->api = json["api"].asString();
  entry->version = json["version"].asInt();
  entry->method = json["method"].asString();
  entry->request = json["request"];
  entry->before = json["before"];
  // 0 marks a call that restores nothing, the default of RecordedCall::Run.
  entry->restoreOf = restoreOf.isNull() ? 0 : restoreOf.asInt64();
  entry->callId = json["call_id"].isString() ? json["call_id"].asString() : "";
  return true;
}

}  // namespace

bool Database::WritePending(const Entry& entry, std::string* error) {
  // The id is fixed at 1, the one row ReadPending asks for, so a newer call takes the place of one
  // left behind.
  Statement insert(db_, "INSERT OR REPLACE INTO pending_call (id, entry) VALUES (1, ?1)");
  // The entry as the history API shows it whole: what it has so far.
  insert.BindText(1, dispatch::CompactJson(EntryWhole(entry)));
  if (insert.Step() != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  return true;
}

bool Database::ReadPending(Entry* entry, bool* found, std::string* error) {
  *found = false;
  Statement select(db_, "SELECT entry FROM pending_call WHERE id = 1");
  const int step = select.Step();
  // No pending call is no failure: the answer is true with `*found` false, so a caller has to look
  // at both.
  if (step == SQLITE_DONE) return true;
  if (step != SQLITE_ROW) {
    *error = DatabaseError(db_);
    return false;
  }
  Json::Value json;
  std::string reason;
  // EntryOfPending gives no reason of its own; the fallback text below stands for a field that is
  // absent or of another type.
  if (!dispatch::ParseStrictJson(select.ColumnText(0), &json, &reason) ||
      !EntryOfPending(json, entry)) {
    *error = "the database file is corrupt (the pending call is no entry: " +
             (reason.empty() ? std::string("a field is missing") : reason) + ")";
    return false;
  }
  *found = true;
  return true;
}

// Deletes without a WHERE, and succeeds as well when nothing is pending.
bool Database::ClearPending(std::string* error) {
  return Execute(db_, "DELETE FROM pending_call", error);
}

}  // namespace zevo::history
