// Database::Append: an entry and the retention, in one transaction.
#include <time.h>

#include "dispatch/reply_line.h"
#include "history/history_database.h"
#include "history/history_lock.h"
#include "history/id_floor.h"
#include "history/sqlite_statement.h"

namespace zevo::history {
namespace {

}  // namespace

// gmtime_r fills the local struct, where gmtime would share one buffer between threads. A time
// such as 2026-12-24T13:30:05Z takes 20 characters and fits the buffer with its terminator.
std::string UtcNow() {
  const time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

namespace {

// Binds `document` as compact JSON (null as NULL); its bytes, for the size.
size_t BindDocument(Statement& insert, int index, const Json::Value& document) {
  if (document.isNull()) {
    insert.BindNull(index);
    return 0;
  }
  const std::string text = dispatch::CompactJson(document);
  insert.BindText(index, text);
  return text.size();
}

bool Insert(sqlite3* db, Entry* entry, std::string* error) {
  Statement insert(db,
                   "INSERT INTO entries (time, user, api, version, method, request, reply,"
                   " before, after, restore_of, call_id, log, files, client, size)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  if (!insert.Prepared()) {
    *error = DatabaseError(db);
    return false;
  }
  insert.BindText(1, entry->time);
  insert.BindText(2, entry->user);
  insert.BindText(3, entry->api);
  insert.BindInt(4, entry->version);
  insert.BindText(5, entry->method);
  // A null request is stored as the text "null", as before.
  const std::string request = dispatch::CompactJson(entry->request);
  insert.BindText(6, request);
  size_t size = request.size() + BindDocument(insert, 7, entry->reply);
  size += BindDocument(insert, 8, entry->before);
  size += BindDocument(insert, 9, entry->after);
  if (entry->restoreOf > 0) {
    insert.BindInt(10, entry->restoreOf);
  } else {
    insert.BindNull(10);
  }
  insert.BindText(11, entry->callId);
  const std::string log = dispatch::CompactJson(entry->log);
  const std::string files = dispatch::CompactJson(entry->files);
  insert.BindText(12, log);
  insert.BindText(13, files);
  insert.BindText(14, entry->client);
  size += log.size() + files.size() + entry->client.size();
  insert.BindInt(15, static_cast<std::int64_t>(size));
  if (insert.Step() != SQLITE_DONE) {
    *error = DatabaseError(db);
    return false;
  }
  entry->id = sqlite3_last_insert_rowid(db);
  return true;
}

// The next id is above `floor`: AUTOINCREMENT gives one above the sequence
// it keeps, which a database made anew starts at 0.
bool RaiseSequence(sqlite3* db, std::int64_t floor, std::string* error) {
  if (floor <= 0) return true;
  Statement raise(db,
                  "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'entries' AND seq < ?1");
  raise.BindInt(1, floor);
  Statement add(db,
                "INSERT INTO sqlite_sequence (name, seq) SELECT 'entries', ?1"
                " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'entries')");
  add.BindInt(1, floor);
  if (raise.Step() != SQLITE_DONE || add.Step() != SQLITE_DONE) {
    *error = DatabaseError(db);
    return false;
  }
  return true;
}

// Past the newest kKeptEntries, or past kKeptBytes counted from the newest
// (which always stays), entries go; the pages they and the known files'
// dropped chunks held go back to the file system, so the file shrinks.
bool DropOldest(sqlite3* db, std::string* error) {
  // The sums come from the index of sizes alone; mostly only the count's
  // bound is passed (one entry), which the ids' order alone settles.
  Statement totals(db, "SELECT count(*), coalesce(sum(size), 0) FROM entries");
  if (totals.Step() != SQLITE_ROW) {
    *error = DatabaseError(db);
    return false;
  }
  if (totals.ColumnInt(0) > kKeptEntries) {
    Statement drop(db,
                   "DELETE FROM entries WHERE id <= "
                   "(SELECT id FROM entries ORDER BY id DESC LIMIT 1 OFFSET ?1)");
    drop.BindInt(1, kKeptEntries);
    if (drop.Step() != SQLITE_DONE) {
      *error = DatabaseError(db);
      return false;
    }
  }
  if (totals.ColumnInt(1) <= kKeptBytes) return true;
  Statement drop(db,
                 "DELETE FROM entries WHERE id IN (SELECT id FROM"
                 " (SELECT id, row_number() OVER newest AS n, sum(size) OVER newest AS total"
                 " FROM entries WINDOW newest AS (ORDER BY id DESC))"
                 " WHERE n > 1 AND total > ?1)");
  drop.BindInt(1, kKeptBytes);
  if (drop.Step() != SQLITE_DONE) {
    *error = DatabaseError(db);
    return false;
  }
  return true;
}

// Free pages are given back once they add up to a mebibyte: each set frees
// and takes again a few, which the file need not give back every time.
constexpr std::int64_t kFreePagesKept = 256;

bool GiveBackFreePages(sqlite3* db, std::string* error) {
  Statement count(db, "PRAGMA freelist_count");
  if (count.Step() != SQLITE_ROW) {
    *error = DatabaseError(db);
    return false;
  }
  if (count.ColumnInt(0) <= kFreePagesKept) return true;
  return Execute(db, "PRAGMA incremental_vacuum", error);
}

}  // namespace

bool Database::Append(Entry* entry, std::string* error, const KnownState* known,
                      bool endsPending) {
  if (entry->time.empty()) entry->time = UtcNow();
  const std::string lockPath = LockPathOf(path_);
  if (!Execute(db_, "BEGIN IMMEDIATE", error)) return false;
  if (!RaiseSequence(db_, ReadIdFloor(lockPath), error) || !Insert(db_, entry, error) ||
      !DropOldest(db_, error) || (known != nullptr && !ReplaceKnown(*known, error)) ||
      (endsPending && !Execute(db_, "DELETE FROM pending_call", error)) ||
      !GiveBackFreePages(db_, error)) {
    std::string ignored;
    (void)Execute(db_, "ROLLBACK", &ignored);
    entry->id = 0;
    return false;
  }
  if (!Execute(db_, "COMMIT", error)) {
    entry->id = 0;
    return false;
  }
  // A floor that cannot be kept leaves the entry recorded: only a database
  // removed later would then give this id again.
  (void)RaiseIdFloor(lockPath, entry->id);
  return true;
}

}  // namespace zevo::history
