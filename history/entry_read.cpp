// Database::List and Database::Read.
#include "dispatch/strict_json.h"
#include "history/history_database.h"
#include "history/sqlite_statement.h"

namespace zevo::history {
namespace {

// ReadRow and ReadDocument address these columns by position, so a column added or moved here must
// be renumbered there; the id has to stay column 0, since the corruption message reads it from
// there.
constexpr const char* kColumns =
    "SELECT id, time, user, api, version, method, request, reply, before, after, restore_of,"
    " call_id, log, files, client"
    " FROM entries ";

// A NULL column is a null document and no error. Text that does not parse fails the whole read,
// with the entry's id in the message.
bool ReadDocument(const Statement& row, int column, Json::Value* document, std::string* error) {
  *document = Json::Value();
  if (row.ColumnIsNull(column)) return true;
  std::string reason;
  if (dispatch::ParseStrictJson(row.ColumnText(column), document, &reason)) return true;
  *error = "the database file is corrupt (entry " + std::to_string(row.ColumnInt(0)) +
           " holds no valid JSON: " + reason + ")";
  return false;
}

bool ReadRow(const Statement& row, Entry* entry, std::string* error) {
  entry->id = row.ColumnInt(0);
  entry->time = row.ColumnText(1);
  entry->user = row.ColumnText(2);
  entry->api = row.ColumnText(3);
  entry->version = static_cast<int>(row.ColumnInt(4));
  entry->method = row.ColumnText(5);
  // Append stores NULL for an entry that restores nothing, which reads back as 0 here.
  entry->restoreOf = row.ColumnIsNull(10) ? 0 : row.ColumnInt(10);
  entry->callId = row.ColumnIsNull(11) ? "" : row.ColumnText(11);
  entry->client = row.ColumnIsNull(14) ? "" : row.ColumnText(14);
  if (!ReadDocument(row, 6, &entry->request, error) ||
      !ReadDocument(row, 7, &entry->reply, error) ||
      !ReadDocument(row, 8, &entry->before, error) ||
      !ReadDocument(row, 9, &entry->after, error) || !ReadDocument(row, 12, &entry->log, error) ||
      !ReadDocument(row, 13, &entry->files, error)) {
    return false;
  }
  // Entries recorded before the host kept calls' lines have none.
  if (entry->log.isNull()) entry->log = Json::Value(Json::arrayValue);
  if (entry->files.isNull()) entry->files = Json::Value(Json::arrayValue);
  return true;
}

}  // namespace

bool Database::List(int limit, std::int64_t beforeId, std::vector<Entry>* entries,
                    std::string* error) {
  entries->clear();
  // Two statements, not one with "?1 = 0 OR id < ?1": SQLite plans the
  // range of ids only for a plain bound, and would otherwise walk every
  // newer entry to reach the page.
  const std::string sql =
      std::string(kColumns) + (beforeId > 0 ? "WHERE id < ?1 " : "") +
      "ORDER BY id DESC LIMIT ?2";
  Statement select(db_, sql.c_str());
  if (!select.Prepared()) {
    *error = DatabaseError(db_);
    return false;
  }
  // Without a WHERE the text holds no ?1, but ?2 keeps its explicit number, so binding index 1 is
  // still in range and has no effect.
  select.BindInt(1, beforeId);
  select.BindInt(2, limit);
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    Entry entry;
    // One corrupt row ends the listing; the rows read before it stay in `*entries`, so callers
    // must look at the result first.
    if (!ReadRow(select, &entry, error)) return false;
    entries->push_back(std::move(entry));
  }
  // The loop also ends on a failed step, which must not pass for the end of the rows.
  if (step != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  return true;
}

bool Database::Read(std::int64_t id, Entry* entry, bool* found, std::string* error) {
  *found = false;
  const std::string sql = std::string(kColumns) + "WHERE id = ?1";
  Statement select(db_, sql.c_str());
  if (!select.Prepared()) {
    *error = DatabaseError(db_);
    return false;
  }
  select.BindInt(1, id);
  const int step = select.Step();
  // An id without a row is a success with `*found` left false; `*error` is not set.
  if (step == SQLITE_DONE) return true;
  if (step != SQLITE_ROW) {
    *error = DatabaseError(db_);
    return false;
  }
  *found = true;
  // `*found` is already true if this fails on a corrupt document, so the return value has to be
  // checked before it.
  return ReadRow(select, entry, error);
}

}  // namespace zevo::history
