// The history database on its own: schema and migration, writing, listing
// and reading entries, the retention, and the faults it must report
// instead of failing a call.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "history/history_database.h"
#include "history/history_lock.h"
#include "tests/history/history_test_util.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace zevo::history {
namespace {

using test::TempFolder;
using test::WriteBytes;

// A complete entry of a successful set, not stored yet: id and restoreOf keep their defaults, and
// Append fills in the id. Calling it again with the same arguments gives an equal entry, which a
// test can compare with what it reads back.
Entry SetEntry(const std::string& user, const std::string& workgroup) {
  Entry entry;
  entry.user = user;
  entry.api = "ZEVO.Core.FileServ.SMB";
  entry.version = 3;
  entry.method = "set";
  entry.request["enable_samba"] = true;
  entry.request["workgroup"] = workgroup;
  entry.reply["success"] = true;
  entry.reply["data"] = Json::Value();
  entry.before["workgroup"] = "OLD";
  entry.after["workgroup"] = workgroup;
  return entry;
}

// Runs SQL on its own connection, as another process would.
void RawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // EXPECT and not ASSERT, so that the message is freed and the connection closed after a failure
  // too. Freeing a null message does nothing.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message != nullptr ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// Every test works on a database file in a temporary folder of its own. Nothing is opened
// beforehand, so a test can first put an older, newer or damaged file at path_.
class HistoryStoreTest : public ::testing::Test {
 protected:
  // The result is null when opening fails, and the EXPECT doesn't stop the test, so callers must
  // check it before they use it.
  std::unique_ptr<Database> OpenDatabase() {
    std::string error;
    auto database = Database::Open(path_, &error);
    EXPECT_NE(database, nullptr) << error;
    return database;
  }

  // Must stay above path_, which is built from it: members are initialized in the order of their
  // declaration.
  TempFolder folder_{"zevo-history"};
  std::string path_ = folder_.File("admin-history.sqlite");
};

TEST_F(HistoryStoreTest, MissingDatabaseIsCreatedInWalModeWithTheSchemaVersion) {
  // The database returned here is closed again at the end of this statement; what follows looks at
  // the file it left.
  ASSERT_NE(OpenDatabase(), nullptr);
  struct stat status {};
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);  // the calls' parameters are the administrator's
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // Write-ahead mode is stored in the file itself, so a fresh connection that never asked for it
  // still reports "wal".
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), kSchemaVersion);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(HistoryStoreTest, EntriesComeBackWholeNewestFirstAndPageByBeforeId) {
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  std::vector<std::int64_t> ids;
  for (const char* user : {"alice", "bob", "carol"}) {
    Entry entry = SetEntry(user, std::string("WG_") + user);
    std::string error;
    ASSERT_TRUE(database->Append(&entry, &error)) << error;
    // Append writes the new id into the entry it was given, which is why the entry is passed by
    // pointer.
    ids.push_back(entry.id);
  }
  Entry restore = SetEntry("dave", "OLD");
  restore.restoreOf = ids[1];
  std::string error;
  ASSERT_TRUE(database->Append(&restore, &error)) << error;

  std::vector<Entry> newest;
  // 0 as the second argument means no bound: the list starts at the newest entry.
  ASSERT_TRUE(database->List(2, 0, &newest, &error)) << error;
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].id, restore.id);
  EXPECT_EQ(newest[0].restoreOf, ids[1]);
  EXPECT_EQ(newest[1].user, "carol");

  std::vector<Entry> older;
  // The bound itself is left out: carol's id gives bob and alice, though the limit of 10 would
  // have room for more.
  ASSERT_TRUE(database->List(10, newest[1].id, &older, &error)) << error;
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].user, "bob");
  EXPECT_EQ(older[1].user, "alice");
  // 0 stands for an entry that restores nothing.
  EXPECT_EQ(older[1].restoreOf, 0);

  Entry read;
  bool found = false;
  ASSERT_TRUE(database->Read(ids[0], &read, &found, &error)) << error;
  ASSERT_TRUE(found);
  const Entry expected = SetEntry("alice", "WG_alice");
  EXPECT_EQ(read.api, expected.api);
  EXPECT_EQ(read.version, 3);
  EXPECT_EQ(read.method, "set");
  EXPECT_EQ(read.request, expected.request);
  EXPECT_EQ(read.reply, expected.reply);
  EXPECT_EQ(read.before, expected.before);
  EXPECT_EQ(read.after, expected.after);
  // UTC, ISO 8601, to the second: 2026-12-24T13:30:05Z
  EXPECT_EQ(read.time.size(), 20u) << read.time;
  EXPECT_EQ(read.time.back(), 'Z') << read.time;
  EXPECT_EQ(read.time[10], 'T') << read.time;

  // An id that no entry has is not an error: Read returns true and says so through found alone.
  ASSERT_TRUE(database->Read(restore.id + 100, &read, &found, &error)) << error;
  EXPECT_FALSE(found);
}

TEST_F(HistoryStoreTest, ACleanCacheEntryHasNoDocuments) {
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  Entry entry = SetEntry("alice", "X");
  entry.method = "clean_cache";
  // The three documents must come back as null, not as empty objects, so that a call without
  // settings differs from one whose settings were empty.
  entry.request = Json::Value();
  entry.before = Json::Value();
  entry.after = Json::Value();
  std::string error;
  ASSERT_TRUE(database->Append(&entry, &error)) << error;
  Entry read;
  bool found = false;
  ASSERT_TRUE(database->Read(entry.id, &read, &found, &error)) << error;
  EXPECT_TRUE(read.request.isNull());
  EXPECT_TRUE(read.before.isNull());
  EXPECT_TRUE(read.after.isNull());
}

TEST_F(HistoryStoreTest, OnlyTheNewestThousandAreKeptAndIdsAreNeverReused) {
  // Opened and closed at once, to create the table that the SQL below fills.
  ASSERT_NE(OpenDatabase(), nullptr);
  // A full history, written in one go.
  RawSql(path_,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
         "INSERT INTO entries (time, user, api, version, method, request, reply) "
         "SELECT '2026-01-01T00:00:00Z', 'old', 'A', 3, 'set', '{}', '{}' FROM n");
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  std::int64_t lastId = 0;
  for (int i = 0; i < 3; ++i) {
    Entry entry = SetEntry("new", "WG");
    std::string error;
    ASSERT_TRUE(database->Append(&entry, &error)) << error;
    // The prepared rows have ids 1 to 1000, so the new ones get 1001, 1002 and 1003.
    EXPECT_EQ(entry.id, 1001 + i);
    lastId = entry.id;
  }
  std::vector<Entry> all;
  std::string error;
  // The limit is larger than what can be there, so the count shows what was kept and not what the
  // limit cut off.
  ASSERT_TRUE(database->List(5000, 0, &all, &error)) << error;
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all.front().id, lastId);
  // 1003 entries were written in all and 1000 are kept, which leaves ids 4 to 1003.
  EXPECT_EQ(all.back().id, 4);  // the three oldest are gone

  // Emptied by hand, the history still never gives an old id again.
  RawSql(path_, "DELETE FROM entries");
  Entry entry = SetEntry("new", "WG");
  ASSERT_TRUE(database->Append(&entry, &error)) << error;
  // The table is empty, yet the next id is 1004: it follows from the highest id ever given, not
  // from the rows still there.
  EXPECT_EQ(entry.id, lastId + 1);
}

TEST_F(HistoryStoreTest, AnOlderSchemaIsMigratedAndANewerOneLeftAlone) {
  RawSql(path_, "PRAGMA user_version=0");  // an empty file of version 0
  ASSERT_NE(OpenDatabase(), nullptr);
  Entry entry = SetEntry("alice", "X");
  std::string error;
  // This opens the file a second time, so it also shows that a file brought up to date opens
  // again. The temporary database lives until the end of the statement.
  ASSERT_TRUE(OpenDatabase()->Append(&entry, &error)) << error;

  const std::string newer = folder_.File("newer.sqlite");
  // The table has the expected name but other columns, so writing to it as if it were known would
  // do harm. The version has to be checked first.
  RawSql(newer, "CREATE TABLE entries (id INTEGER PRIMARY KEY, other TEXT); PRAGMA user_version=7");
  const std::string bytes = test::FileText(newer);
  EXPECT_EQ(Database::Open(newer, &error), nullptr);
  EXPECT_NE(error.find("schema version 7"), std::string::npos) << error;
  // Compared inside EXPECT_TRUE so that a failure doesn't print two binary files.
  EXPECT_TRUE(test::FileText(newer) == bytes) << "the newer database was changed";
}

// A database of schema 1 (before calls' lines were kept) gains the call id
// and the lines; its entries stay, with none, and new ones keep theirs.
TEST_F(HistoryStoreTest, ASchemaOneDatabaseKeepsItsEntriesAndGainsTheLines) {
  // The table as schema 1 had it, without columns for the call id and the lines. Its one row gets
  // id 1, and before, after and restore_of stay null.
  RawSql(path_,
         "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,"
         " user TEXT NOT NULL, api TEXT NOT NULL, version INTEGER NOT NULL, method TEXT NOT NULL,"
         " request TEXT NOT NULL, reply TEXT NOT NULL, before TEXT, after TEXT, restore_of INTEGER);"
         "INSERT INTO entries (time, user, api, version, method, request, reply) VALUES"
         " ('2026-12-24T10:00:00Z', 'alice', 'ZEVO.Core.FileServ.SMB', 3, 'clean_cache', 'null',"
         " '{\"success\":true,\"data\":null}');"
         "PRAGMA user_version=1");
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  std::string error;
  Entry old;
  bool found = false;
  ASSERT_TRUE(database->Read(1, &old, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(old.user, "alice");
  EXPECT_EQ(old.callId, "");
  // An empty array and not null, so a reader can go through the lines of an old entry like those
  // of a new one.
  EXPECT_TRUE(old.log.isArray() && old.log.empty());

  Entry entry = SetEntry("bob", "WG");
  entry.callId = "0123456789abcdef";
  entry.log = Json::Value(Json::arrayValue);
  Json::Value line;
  line["time"] = "2026-12-24T10:00:01.000Z";
  line["line"] = "ZEVO.Core.FileServ.SMB:711 nmbd:711 Failed to restart nmbd.";
  entry.log.append(line);
  ASSERT_TRUE(database->Append(&entry, &error)) << error;
  Entry read;
  ASSERT_TRUE(database->Read(entry.id, &read, &found, &error)) << error;
  EXPECT_EQ(read.callId, "0123456789abcdef");
  EXPECT_EQ(read.log, entry.log);
}

TEST_F(HistoryStoreTest, ACorruptFileIsReportedAndKeptAsItIs) {
  {
    // The inner scope closes the database before the file is damaged, so that no open connection
    // writes to it afterwards.
    auto database = OpenDatabase();
    ASSERT_NE(database, nullptr);
    Entry entry = SetEntry("alice", "X");
    std::string error;
    ASSERT_TRUE(database->Append(&entry, &error)) << error;
  }
  WriteBytes(path_, "garbage!", 0);
  // Read after the damage: the failed open must leave even the broken bytes as they are.
  const std::string bytes = test::FileText(path_);
  std::string error;
  EXPECT_EQ(Database::Open(path_, &error), nullptr);
  EXPECT_NE(error.find("corrupt"), std::string::npos) << error;
  EXPECT_TRUE(test::FileText(path_) == bytes);  // never replaced: the entries may be saved by hand
}

TEST_F(HistoryStoreTest, ALockHeldByAnotherConnectionFailsAfterAShortWait) {
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const auto start = std::chrono::steady_clock::now();
  Entry entry = SetEntry("alice", "X");
  std::string error;
  // The append waits for the busy timeout and then gives up with a reason. A history that waited
  // without end would hold up the call it records.
  EXPECT_FALSE(database->Append(&entry, &error));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  // Half the timeout is asked for, not all of it: enough to tell a real wait from an immediate
  // failure without depending on exact timing.
  EXPECT_GE(waited, std::chrono::milliseconds(kBusyTimeoutMs / 2));
  // A failed append gives no id, so the same entry can be appended again below.
  EXPECT_EQ(entry.id, 0);

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(database->Append(&entry, &error)) << error;  // works again once released
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeWrittenIsReported) {
  std::string error;
  // The folder "missing" does not exist. Open creates the file but not the folders above it.
  EXPECT_EQ(Database::Open(folder_.File("missing/admin-history.sqlite"), &error), nullptr);
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;

  // Root writes through any mode bits: make the folder a read-only mount in
  // a mount namespace of this test process's own.
  ASSERT_NE(OpenDatabase(), nullptr);
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  // New namespaces can still share mount events with the old one. Making the whole tree private
  // keeps the mounts below from showing up outside this process.
  ASSERT_EQ(mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr), 0);
  // Binds the folder onto itself, because a mount can be made read-only on its own while a plain
  // folder can't.
  ASSERT_EQ(mount(folder_.path().c_str(), folder_.path().c_str(), "none", MS_BIND, nullptr), 0);
  // A second step is required: Linux ignores MS_RDONLY on the call that makes a bind mount and
  // applies it on a remount.
  ASSERT_EQ(mount("none", folder_.path().c_str(), "none", MS_REMOUNT | MS_BIND | MS_RDONLY,
                  nullptr),
            0);
  EXPECT_EQ(Database::Open(path_, &error), nullptr);
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  (void)umount2(folder_.path().c_str(), MNT_DETACH);
}

// The floor of the ids lives beside the database: a history removed (or
// put back from an older copy) while entries of it are still shown never
// gives their ids to other changes.
TEST_F(HistoryStoreTest, AHistoryMadeAgainNeverGivesAnOldId) {
  std::int64_t lastId = 0;
  {
    auto database = OpenDatabase();
    ASSERT_NE(database, nullptr);
    // Three entries, with ids 1, 2 and 3.
    for (const char* workgroup : {"A", "B", "C"}) {
      Entry entry = SetEntry("alice", workgroup);
      std::string error;
      ASSERT_TRUE(database->Append(&entry, &error)) << error;
      lastId = entry.id;
    }
  }
  const std::string copy = folder_.File("copy.sqlite");
  // A hard link keeps the file's content reachable under the second name after the first one is
  // unlinked.
  ASSERT_EQ(link(path_.c_str(), copy.c_str()), 0);  // the history after its first entry...
  for (const char* suffix : {"", "-wal", "-shm"}) (void)unlink((path_ + suffix).c_str());
  {
    auto database = OpenDatabase();  // ...removed and made anew
    ASSERT_NE(database, nullptr);
    Entry entry = SetEntry("bob", "D");
    std::string error;
    ASSERT_TRUE(database->Append(&entry, &error)) << error;
    // The new file is empty and would start at 1 by itself; 4 shows that the floor beside it was
    // used.
    EXPECT_EQ(entry.id, lastId + 1);
    lastId = entry.id;
  }
  // Takes the copy back to its first entry, its id counter included. Without the counter's reset
  // SQLite would go on from the old value by itself and the test would not reach the floor.
  RawSql(copy, "DELETE FROM entries WHERE id > 1; UPDATE sqlite_sequence SET seq = 1");
  ASSERT_EQ(rename(copy.c_str(), path_.c_str()), 0);  // an older copy put back
  auto database = OpenDatabase();
  ASSERT_NE(database, nullptr);
  Entry entry = SetEntry("carol", "E");
  std::string error;
  ASSERT_TRUE(database->Append(&entry, &error)) << error;
  // Id 5, where the copy's own counter would have given 2 and so repeated an id already given.
  EXPECT_EQ(entry.id, lastId + 1);
}

// Sets a file's immutable flag (chattr +i) for the life of the object.
class Immutable {
 public:
  // A descriptor opened for reading is enough, as the flag is changed by ioctl and not by a write.
  // The member set_ stays false if the open or the change fails.
  explicit Immutable(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    set_ = fd_ >= 0 && SetFlag(true);
  }
  ~Immutable() {
    // The flag must go before the temporary folder is removed, since an immutable file can't be
    // deleted. It is cleared only if this object set it.
    if (set_) (void)SetFlag(false);
    if (fd_ >= 0) close(fd_);
  }
  // Not every file system has the flag, so users must ask before they rely on it.
  bool set() const { return set_; }

 private:
  bool SetFlag(bool on) {
    int flags = 0;
    // The present flags are read first so that one bit changes and the others are written back as
    // they were.
    if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int fd_;
  bool set_ = false;
};

// Reading needs no write: a history that cannot be written is listed and
// its entries shown, while recording reports the fault.
TEST_F(HistoryStoreTest, AHistoryThatCannotBeWrittenStillReads) {
  {
    auto database = OpenDatabase();
    ASSERT_NE(database, nullptr);
    Entry entry = SetEntry("alice", "A");
    std::string error;
    ASSERT_TRUE(database->Append(&entry, &error)) << error;
  }
  // A local of the test body, so it is destroyed before the fixture removes the folder.
  const Immutable immutable(path_);
  if (!immutable.set()) GTEST_SKIP() << "the file system of " << path_ << " has no immutable flag";
  std::string error;
  // The same file is refused for writing and accepted for reading, so a caller who wants to list
  // must use the second way of opening.
  EXPECT_EQ(Database::Open(path_, &error), nullptr);
  auto reader = Database::OpenForReading(path_, &error);
  ASSERT_NE(reader, nullptr) << error;
  std::vector<Entry> entries;
  ASSERT_TRUE(reader->List(10, 0, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  Entry read;
  bool found = false;
  ASSERT_TRUE(reader->Read(entries[0].id, &read, &found, &error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(read.request["workgroup"], "A");
}

// A full disk is named as such, not as a bare "disk I/O error".
TEST_F(HistoryStoreTest, AFullDiskIsNamedInTheFault) {
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr), 0);
  // A small file system of its own can be filled without touching the real disk. It covers the
  // folder until it is unmounted.
  ASSERT_EQ(mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=256k"), 0);
  std::string error;
  {
    // Opened while there is still room, so that the fault comes from the append and not from
    // creating the database.
    auto database = OpenDatabase();
    ASSERT_NE(database, nullptr);
    const int filler = open(folder_.File("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    // Writes until a write fails, which here means that no block is left.
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    // 64 KiB of text, so the entry can't fit into space that the database's files already hold.
    Entry entry = SetEntry("alice", std::string(64 * 1024, 'W'));
    EXPECT_FALSE(database->Append(&entry, &error));
  }
  // With its path, as the system library's lines name a file.
  EXPECT_NE(error.find("cannot write " + folder_.File("admin-history.sqlite") +
                       ": No space left on device"),
            std::string::npos)
      << error;
  (void)umount2(folder_.path().c_str(), MNT_DETACH);
}

TEST(HistoryLockTest, WaitsForItsHolderButNotForever) {
  TempFolder folder("zevo-history");
  const std::string path = folder.File("admin-history.sqlite.lock");
  std::string error;
  {
    // The lock is held for as long as the object lives; the number is the longest wait in
    // milliseconds.
    HistoryLock first(path, 1000, &error);
    ASSERT_TRUE(first.Held()) << error;
    // A lock that belonged to the process as a whole would let this one through. It has to be
    // refused after 200 ms, with the reason in error.
    HistoryLock second(path, 200, &error);  // another call of the same process
    EXPECT_FALSE(second.Held());
    EXPECT_NE(error.find("held for over"), std::string::npos) << error;
  }
  // The inner scope has destroyed both objects. The failed second one must not have left anything
  // behind that blocks this one.
  HistoryLock again(path, 200, &error);
  EXPECT_TRUE(again.Held()) << error;  // released with its holder
}

}  // namespace
}  // namespace zevo::history
