// The administration history: one SQLite database file of the host's own,
// holding one entry per set and clean_cache call. Every operation opens
// nothing shared across processes but the file itself, so the command line
// and the server can record into the same database at once (WAL mode).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "history/content_chunks.h"
#include "history/history_entry.h"

namespace zevo::history {

// Where the history lives on the appliance (inside the tree under --root).
constexpr const char* kDatabasePath = "/var/lib/zevo/admin-history.sqlite";
// Only the newest entries are kept: at most this many, and no more than
// this many bytes of them (the newest one always).
constexpr std::int64_t kKeptEntries = 1000;
constexpr std::int64_t kKeptBytes = 32 * 1024 * 1024;
// How long an operation waits for another process's lock before it gives up.
constexpr int kBusyTimeoutMs = 1500;

// The module's files and settings as the last recorded change left them:
// what a later look compares the files against to find a change made
// outside the host (known_files.h).
//
// Only what changed is written: each file is kept as its chunks
// (content_chunks.h), a chunk stored once while any known file holds it, so
// that a set of one line writes the chunk of that line. What is read from
// the database is each file's hash and chunks, and its bytes only when a
// change is to be shown (LoadKnownContent).
struct KnownState {
  struct File {
    std::string path;
    bool present = false;
    std::string content;  // "" when not present, or not loaded
    std::string hash;     // ContentHash(content); "" when not present
    std::vector<Chunk> chunks;
    bool contentLoaded = true;  // false: read from the database, bytes not yet asked for
  };
  std::vector<File> files;
  Json::Value settings;  // the current version's settings then (null: none read)
};

class Database {
 public:
  // Opens the database at `path`, creating it when missing, and brings its
  // schema up to date. Null with `*error` set when it cannot be opened,
  // written or read (locked, corrupt, read-only, written by a newer host).
  static std::unique_ptr<Database> Open(const std::string& path, std::string* error);
  // For List and Read only: opens an existing database of this schema
  // read-only, so that a history that cannot be written still reads. A
  // missing file, or one of an older schema, is opened as Open does.
  static std::unique_ptr<Database> OpenForReading(const std::string& path, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Adds `entry` (its id and time are set here) and drops the entries
  // beyond the newest kKeptEntries or kKeptBytes, in one transaction:
  // either both happen or neither does; the pages they held go back to the
  // file system. The id is above every id given before, also those of
  // a database since removed (the floor in the lock file, id_floor.h). With
  // `known`, the known state is replaced by it in the same transaction.
  // With `endsPending`, the pending call (below) is dropped in it too. An
  // entry that has a time keeps it.
  bool Append(Entry* entry, std::string* error, const KnownState* known = nullptr,
              bool endsPending = false);

  // The call running now, kept before it writes anything (its time, caller,
  // request, call id and settings before): a call killed before its entry
  // leaves it for the next look to finish (pending_call.cpp). One at a
  // time: only the holder of the history's lock keeps one.
  bool WritePending(const Entry& entry, std::string* error);
  // `*found` false when no call is pending.
  bool ReadPending(Entry* entry, bool* found, std::string* error);
  bool ClearPending(std::string* error);

  // The known state; `*any` false when none was kept yet (a new database,
  // or one that an older host wrote).
  bool ReadKnown(KnownState* known, bool* any, std::string* error);
  // Replaces the known state, in one transaction.
  bool WriteKnown(const KnownState& known, std::string* error);
  // The bytes of a known file that ReadKnown read without them.
  bool LoadKnownContent(KnownState::File* file, std::string* error);

  // The newest entry of a change made outside the host when no set was
  // recorded after it; `*found` false otherwise.
  bool PendingOutsideChange(Entry* entry, bool* found, std::string* error);

  // Up to `limit` entries, newest first, with ids below `beforeId` (0: from
  // the newest).
  bool List(int limit, std::int64_t beforeId, std::vector<Entry>* entries, std::string* error);

  // The entry `id`; `*found` false when there is none.
  bool Read(std::int64_t id, Entry* entry, bool* found, std::string* error);

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool ReplaceKnown(const KnownState& known, std::string* error);
  sqlite3* db_;
  std::string path_;
};

// The time now as entries keep it (UTC, ISO 8601).
std::string UtcNow();

// The schema's version that this host writes, and the step that brings a
// database of any older version up to it (history_schema.cpp).
constexpr int kSchemaVersion = 5;
// False, changing nothing, when the database has a version above ours.
bool RefuseNewerSchema(sqlite3* db, std::string* error);
// The database's schema version (its user_version).
bool ReadSchemaVersion(sqlite3* db, int* version, std::string* error);
bool MigrateSchema(sqlite3* db, std::string* error);

// Why the history at `path` cannot be used by this host because a newer one
// wrote it (its schema version above ours), "" when it can (or is missing,
// or fails in some other way: the calls report that). Opens it read-only
// and changes nothing: for the server's start and its status.
std::string NewerHistoryProblem(const std::string& path);

}  // namespace zevo::history
