// The schema and its migration. The database's user_version is the number
// of steps applied; a later host appends a step and never edits one.
#include <cstdint>
#include <string>

#include "history/history_database.h"
#include "history/sqlite_statement.h"

namespace zevo::history {
namespace {

struct MigrationStep {
  int version;      // user_version once the step is applied
  const char* sql;  // the statements of the step
};

const MigrationStep kMigrationSteps[] = {
    {1,
     // AUTOINCREMENT: an id dropped by the retention is never given again,
     // so a restore's restore_of never points at a later entry.
     "CREATE TABLE entries ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " time TEXT NOT NULL,"
     " user TEXT NOT NULL,"
     " api TEXT NOT NULL,"
     " version INTEGER NOT NULL,"
     " method TEXT NOT NULL,"
     " request TEXT NOT NULL,"
     " reply TEXT NOT NULL,"
     " before TEXT,"
     " after TEXT,"
     " restore_of INTEGER"
     ");"},
    {2,
     // The call's id and the system-log lines it wrote ({"time","line"}
     // objects as JSON), so that a change can be explained later.
     "ALTER TABLE entries ADD COLUMN call_id TEXT;"
     "ALTER TABLE entries ADD COLUMN log TEXT;"},
    {3,
     // Changes made outside the host: an entry's diffs of the files
     // ([{"path","diff"}] as JSON), and the files and settings as the last
     // recorded change left them, which the next look compares against.
     "ALTER TABLE entries ADD COLUMN files TEXT;"
     "CREATE TABLE known_files ("
     " path TEXT PRIMARY KEY,"
     " present INTEGER NOT NULL,"
     " content TEXT NOT NULL"
     ");"
     "CREATE TABLE known_settings ("
     " id INTEGER PRIMARY KEY CHECK (id = 1),"
     " settings TEXT"
     ");"},
    {4,
     // Where each call came from (the client's name for itself), and the
     // call that holds the history's lock now, kept before its first write
     // so that the next look can finish its entry when it never answered.
     "ALTER TABLE entries ADD COLUMN client TEXT;"
     "CREATE TABLE pending_call ("
     " id INTEGER PRIMARY KEY CHECK (id = 1),"
     " entry TEXT NOT NULL"
     ");"},
    {5,
     // Only what changed is written: each known file as its hash and its
     // chunks ("HASH:SIZE ..."), every chunk's bytes stored once in
     // known_chunks (rows of older hosts keep their whole content until
     // the next write); and each entry's size in bytes, which the
     // retention bounds.
     "CREATE TABLE known_chunks ("
     " hash TEXT PRIMARY KEY,"
     " bytes BLOB NOT NULL"
     ");"
     "ALTER TABLE known_files ADD COLUMN hash TEXT;"
     "ALTER TABLE known_files ADD COLUMN chunks TEXT;"
     "ALTER TABLE entries ADD COLUMN size INTEGER NOT NULL DEFAULT 0;"
     // The retention sums the sizes newest first: from this index alone,
     // without reading an entry's documents.
     "CREATE INDEX entries_sizes ON entries (id, size);"
     "UPDATE entries SET size = length(CAST(request AS BLOB)) + length(CAST(reply AS BLOB))"
     " + coalesce(length(CAST(before AS BLOB)), 0) + coalesce(length(CAST(after AS BLOB)), 0)"
     " + coalesce(length(CAST(log AS BLOB)), 0) + coalesce(length(CAST(files AS BLOB)), 0)"
     " + coalesce(length(CAST(client AS BLOB)), 0);"},
    {0, nullptr},
};
static_assert(sizeof(kMigrationSteps) / sizeof(kMigrationSteps[0]) == kSchemaVersion + 1,
              "one migration step per schema version, then the sentinel");

// The steps after `version`, then the new version number.
bool ApplySteps(sqlite3* db, int version, std::string* error) {
  for (const MigrationStep* step = kMigrationSteps; step->sql != nullptr; ++step) {
    if (step->version > version && !Execute(db, step->sql, error)) return false;
  }
  const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
  return Execute(db, setVersion.c_str(), error);
}

}  // namespace

bool ReadSchemaVersion(sqlite3* db, int* version, std::string* error) {
  Statement pragma(db, "PRAGMA user_version");
  if (pragma.Step() != SQLITE_ROW) {
    *error = DatabaseError(db);
    return false;
  }
  *version = static_cast<int>(pragma.ColumnInt(0));
  return true;
}

bool RefuseNewerSchema(sqlite3* db, std::string* error) {
  int version = 0;
  if (!ReadSchemaVersion(db, &version, error)) return false;
  if (version <= kSchemaVersion) return true;
  *error = "the database has schema version " + std::to_string(version) +
           ", newer than this host's " + std::to_string(kSchemaVersion);
  return false;
}

bool MigrateSchema(sqlite3* db, std::string* error) {
  int version = 0;
  if (!ReadSchemaVersion(db, &version, error)) return false;
  if (version == kSchemaVersion) return true;
  if (version > kSchemaVersion) return RefuseNewerSchema(db, error);
  // Under the write lock, read again: another process may have migrated
  // meanwhile, and a step must never run twice.
  if (!Execute(db, "BEGIN IMMEDIATE", error)) return false;
  if (!ReadSchemaVersion(db, &version, error) ||
      (version < kSchemaVersion && !ApplySteps(db, version, error))) {
    std::string ignored;
    (void)Execute(db, "ROLLBACK", &ignored);
    return false;
  }
  return Execute(db, "COMMIT", error);
}

}  // namespace zevo::history
