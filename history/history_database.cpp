#include "history/history_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "history/sqlite_statement.h"

namespace zevo::history {
namespace {

// journal_mode answers with the mode in force; anything but WAL means the
// file could not be switched (read-only, or not a database).
bool UseWriteAheadLog(sqlite3* db, std::string* error) {
  Statement pragma(db, "PRAGMA journal_mode=WAL");
  const int step = pragma.Step();
  if (step != SQLITE_ROW) {
    *error = DatabaseError(db);
    return false;
  }
  if (pragma.ColumnText(0) != "wal") {
    *error = "the database cannot be switched to write-ahead logging (journal mode " +
             pragma.ColumnText(0) + ")";
    return false;
  }
  return true;
}

// The entries hold every call's parameters, which the host cannot tell
// free of secrets: the file is the administrator's alone. SQLite gives its
// -wal and -shm files the database file's mode.
void CreateOwnerOnly(const std::string& path) {
  // An empty file is an empty database.
  (void)base::UniqueFd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// Pages freed by the retention go back to the file system (DropOldest): a
// new file is made so; one of an older host is rebuilt once (VACUUM, which
// needs no other connection in a transaction; tried again at the next
// open when another holds one). The log file is cut back after each
// checkpoint instead of keeping its largest size.
void GiveBackSpace(sqlite3* db) {
  std::string ignored;
  (void)Execute(db, "PRAGMA journal_size_limit=4194304", &ignored);
  {
    Statement mode(db, "PRAGMA auto_vacuum");
    if (mode.Step() == SQLITE_ROW && mode.ColumnInt(0) == 2) return;
  }  // VACUUM refuses to run beside a statement still open
  (void)Execute(db, "PRAGMA auto_vacuum=INCREMENTAL", &ignored);
  (void)Execute(db, "VACUUM", &ignored);
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, std::string* error) {
  CreateOwnerOnly(path);
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<Database> database(new Database(db, path));
  if (opened != SQLITE_OK) {
    *error = path + ": " + (db != nullptr ? DatabaseError(db) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite falls back to read-only when the file cannot be written.
  if (sqlite3_db_readonly(db, "main") == 1) {
    *error = path + ": the database cannot be written (the file is read-only)";
    return nullptr;
  }
  // A database of a newer host is left exactly as it is. An entry whose
  // call has answered must survive a crash right after.
  if (!RefuseNewerSchema(db, error) || !Execute(db, "PRAGMA auto_vacuum=INCREMENTAL", error) ||
      !UseWriteAheadLog(db, error) || !Execute(db, "PRAGMA synchronous=FULL", error) ||
      !MigrateSchema(db, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  GiveBackSpace(db);
  return database;
}

std::unique_ptr<Database> Database::OpenForReading(const std::string& path, std::string* error) {
  // Anything but a database file is Open's to make or to name.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    return Open(path, error);
  }
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<Database> database(new Database(db, path));
  if (opened != SQLITE_OK) {
    *error = path + ": " + (db != nullptr ? DatabaseError(db) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  int version = 0;
  if (!ReadSchemaVersion(db, &version, error) || !RefuseNewerSchema(db, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  // Only a writer can bring an older schema up to date.
  if (version < kSchemaVersion) return Open(path, error);
  return database;
}

Database::~Database() { sqlite3_close_v2(db_); }

std::string NewerHistoryProblem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    return "";
  }
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string error;
  const bool newer = opened == SQLITE_OK && !RefuseNewerSchema(db, &error) &&
                     error.find("newer than") != std::string::npos;
  sqlite3_close_v2(db);
  if (!newer) return "";
  return path + ": " + error + " (a later version wrote it): changes are not recorded until " +
         "a server that reads it runs";
}

}  // namespace zevo::history
