/*
 * Wraps SQLite's prepare, bind, step and column calls, and turns its errors into text. A statement
 * is bound, then stepped, and its columns are read while the last Step gave SQLITE_ROW; Reset
 * comes before another round. A failed prepare surfaces only as an error code from Step, after
 * which callers ask DatabaseError, which reads the connection's last error and so has to run
 * before other work on that connection.
 */
#include "history/sqlite_statement.h"

#include <cerrno>

#include "base/errno_text.h"

namespace zevo::history {

Statement::Statement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

// Finalising null does nothing, so a failed prepare needs no special case.
Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::BindText(int index, const std::string& text) {
  // SQLITE_TRANSIENT has SQLite copy the bytes at once: WritePending binds a temporary string that
  // is gone before Step.
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

void Statement::BindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void Statement::BindNull(int index) { sqlite3_bind_null(statement_, index); }

void Statement::BindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void Statement::Reset() {
  // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound again
  // NULL instead of the last round's value.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int Statement::Step() { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }

std::string Statement::ColumnText(int column) const {
  // The text is fetched before its size, since this call may convert the value and change its byte
  // count. NULL reads as "", which only ColumnIsNull tells from empty text.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::ColumnInt(int column) const {
  return sqlite3_column_int64(statement_, column);
}

void Statement::AppendColumnBytes(int column, std::string* bytes) const {
  const void* data = sqlite3_column_blob(statement_, column);
  if (data == nullptr) return;
  bytes->append(static_cast<const char*>(data),
                static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

bool Statement::ColumnIsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Execute(sqlite3* db, const char* sql, std::string* error) {
  // Several statements may stand in `sql`; the first that fails stops the rest.
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *error = DatabaseError(db);
  return false;
}

std::string DatabaseError(sqlite3* db) {
  // The low byte of an extended code is the primary one: SQLITE_IOERR_WRITE, 778, gives 10,
  // SQLITE_IOERR.
  const int code = sqlite3_extended_errcode(db);
  std::string reason = sqlite3_errmsg(db);
  // SQLite's own text for these is terse; say what it means here.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the database is locked by another process (" + reason + ")";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "the database file is corrupt (" + reason + ")";
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return "the database cannot be written (" + reason + ")";
    case SQLITE_IOERR:
    case SQLITE_FULL: {
      // "disk I/O error" alone hides the cause: add the system's own. SQLite
      // answers FULL for a write that found no room, keeping no errno.
      int error = sqlite3_system_errno(db);
      if (error == 0 && (code & 0xff) == SQLITE_FULL) error = ENOSPC;
      // A full disk names the file, as the system library's lines do.
      const char* file = sqlite3_db_filename(db, "main");
      // The name is empty for a database without a file, such as one in memory; the general form
      // below then serves.
      if (error == ENOSPC && file != nullptr && *file != '\0') {
        return std::string("cannot write ") + file + ": " + base::ErrnoText(error) + " (" +
               reason + ")";
      }
      return error != 0 ? reason + " (" + base::ErrnoText(error) + ")" : reason;
    }
    default:
      return reason;
  }
}

}  // namespace zevo::history
