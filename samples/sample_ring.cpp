/*
 * Keeps samples in one SQLite table, keyed by the start of their minute. Open prepares the file,
 * the connection and the table; Add and Since then share that connection until the destructor
 * closes it. SQLite makes a missing file but no missing folder, so the folder must exist before
 * Open. Unknown figures become NULL in BindFigure and kUnknown again in ColumnFigure.
 */
#include "samples/sample_ring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"
#include "base/unique_fd.h"

#include "history/sqlite_statement.h"

namespace zevo::samples {
namespace {

using history::DatabaseError;
using history::Execute;
using history::Statement;

constexpr int kBusyTimeoutMs = 1500;

// An existing table is left as it is, so a column added here does not reach files already made.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS samples ("
    " time INTEGER PRIMARY KEY,"
    " sessions INTEGER, open_files INTEGER,"
    " samba INTEGER, nmbd INTEGER, winbindd INTEGER,"
    " calls INTEGER NOT NULL, refusals INTEGER NOT NULL)";

// Since reads these columns by position, so their order and its indexes must change together.
constexpr char kColumns[] =
    "SELECT time, sessions, open_files, samba, nmbd, winbindd, calls, refusals FROM samples ";

// kUnknown is kept as NULL, so the file reads plainly with sqlite3.
void BindFigure(Statement& statement, int index, std::int64_t value) {
  if (value == kUnknown) statement.BindNull(index);
  else statement.BindInt(index, value);
}

std::int64_t ColumnFigure(const Statement& statement, int column) {
  return statement.ColumnIsNull(column) ? kUnknown : statement.ColumnInt(column);
}

// Only SQLITE_DONE counts as success, so this suits statements that return no rows.
bool Step(sqlite3* db, Statement& statement, std::string* error) {
  if (statement.Prepared() && statement.Step() == SQLITE_DONE) return true;
  *error = DatabaseError(db);
  return false;
}

}  // namespace

bool MakeRingFolder(std::string* error) {
  if (mkdir(kRingFolder, 0700) == 0 || errno == EEXIST) return true;
  *error = std::string(kRingFolder) + ": " + base::ErrnoText(errno);
  return false;
}

std::unique_ptr<SampleRing> SampleRing::Open(const std::string& path, std::string* error) {
  // Made for the server alone, as its history is.
  (void)base::UniqueFd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The ring takes the handle before the result is checked: SQLite usually hands one out even when
  // opening fails, and the early returns then close it.
  std::unique_ptr<SampleRing> ring(new SampleRing(db));
  if (opened != SQLITE_OK) {
    *error = path + ": " + (db != nullptr ? DatabaseError(db) : "out of memory");
    return nullptr;
  }
  // Set before the statements below, so that they too can wait for a lock held by another
  // connection.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A lost minute costs nothing: no sync on every sample.
  if (!Execute(db, "PRAGMA journal_mode=WAL", error) ||
      !Execute(db, "PRAGMA synchronous=NORMAL", error) || !Execute(db, kSchema, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  return ring;
}

SampleRing::~SampleRing() { sqlite3_close_v2(db_); }

bool SampleRing::Add(const Sample& sample, std::string* error) {
  // IMMEDIATE takes the write lock here, so a wait for another writer comes before any row is
  // changed.
  if (!Execute(db_, "BEGIN IMMEDIATE", error)) return false;
  Statement insert(db_,
                   "INSERT OR REPLACE INTO samples (time, sessions, open_files, samba, nmbd, "
                   "winbindd, calls, refusals) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Time 125 gives 125 - 5 = 120. The primary key is this start, so a second sample of the same
  // minute replaces the first.
  const std::int64_t minute = sample.time - sample.time % 60;
  insert.BindInt(1, minute);
  BindFigure(insert, 2, sample.sessions);
  BindFigure(insert, 3, sample.openFiles);
  for (int i = 0; i < kServiceCount; ++i) BindFigure(insert, 4 + i, sample.services[i]);
  insert.BindInt(7, sample.calls);
  insert.BindInt(8, sample.refusals);
  Statement outside(db_, "DELETE FROM samples WHERE time < ?1 OR time > ?2");
  // Both bounds are themselves kept: for minute 1000020 the row at 395220 stays and the one at
  // 395160 goes, which leaves at most kKeptRows rows.
  outside.BindInt(1, minute - kKeptSeconds);
  outside.BindInt(2, minute);
  if (Step(db_, insert, error) && Step(db_, outside, error) &&
      Execute(db_, "COMMIT", error)) {
    return true;
  }
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail. The
  // rollback has its own string so that the caller gets the first error.
  std::string ignored;
  (void)Execute(db_, "ROLLBACK", &ignored);
  return false;
}

bool SampleRing::Since(std::int64_t from, std::vector<Sample>* samples, std::string* error) {
  samples->clear();
  const std::string sql = std::string(kColumns) + "WHERE time >= ?1 ORDER BY time";
  Statement select(db_, sql.c_str());
  if (!select.Prepared()) {
    *error = DatabaseError(db_);
    return false;
  }
  select.BindInt(1, from);
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    Sample sample;
    sample.time = select.ColumnInt(0);
    sample.sessions = ColumnFigure(select, 1);
    sample.openFiles = ColumnFigure(select, 2);
    for (int i = 0; i < kServiceCount; ++i) sample.services[i] = ColumnFigure(select, 3 + i);
    sample.calls = select.ColumnInt(6);
    sample.refusals = select.ColumnInt(7);
    samples->push_back(sample);
  }
  // The loop ends on anything but a row, so an error must be told from the end here; `samples`
  // then still holds the rows read before it.
  if (step != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  return true;
}

}  // namespace zevo::samples
