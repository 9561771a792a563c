// What the history writes for the files it knows and how it bounds itself:
// a file kept as chunks of its content, a change of one line writing the
// chunk that holds it; the bytes read back whole only when asked; a known
// state of an older host read whole and rewritten as chunks; the retention
// by bytes, with the freed pages given back to the file system.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "history/content_chunks.h"
#include "history/history_database.h"
#include "history/known_files.h"
#include "tests/support/temp_folder.h"

namespace zevo::history {
namespace {

using test::TempFolder;

constexpr char kSmbConf[] = "/etc/samba/smb.conf";

// A 2 MB smb.conf of many shares.
std::string ManyShares() {
  std::string text = "[global]\n   workgroup = WORKGROUP\n";
  for (int i = 0; i < 16000; ++i) {
    text += "\n[share" + std::to_string(i) + "]\n   path = /srv/share" + std::to_string(i) +
            "\n   read only = no\n   comment = Share number " + std::to_string(i) + "\n";
  }
  return text;
}

std::int64_t QueryInt(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  std::int64_t value = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

std::set<std::string> HashesOf(const std::vector<Chunk>& chunks) {
  std::set<std::string> hashes;
  for (const Chunk& chunk : chunks) hashes.insert(chunk.hash);
  return hashes;
}

class KnownStoreTest : public ::testing::Test {
 protected:
  KnownStoreTest() {
    std::string error;
    db_ = Database::Open(path_, &error);
    EXPECT_NE(db_, nullptr) << error;
  }
  void WriteFile(const std::string& content) {
    KnownState known;
    known.files.push_back(KnownFile(kSmbConf, true, content));
    std::string error;
    ASSERT_TRUE(db_->WriteKnown(known, &error)) << error;
  }
  KnownState::File ReadFile() {
    KnownState known;
    bool any = false;
    std::string error;
    EXPECT_TRUE(db_->ReadKnown(&known, &any, &error)) << error;
    EXPECT_EQ(known.files.size(), 1u);
    return known.files.empty() ? KnownState::File{} : known.files[0];
  }
  std::int64_t Stored(const char* what) {
    return QueryInt(path_, std::string("SELECT ") + what + " FROM known_chunks");
  }
  TempFolder folder_{"zevo-known"};
  std::string path_ = folder_.File("admin-history.sqlite");
  std::unique_ptr<Database> db_;
};

TEST_F(KnownStoreTest, AOneLineChangeWritesTheChunkThatHoldsIt) {
  std::string text = ManyShares();
  WriteFile(text);
  const std::vector<Chunk> first = CutIntoChunks(text);
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(Stored("count(*)"), static_cast<std::int64_t>(first.size()));
  EXPECT_EQ(Stored("sum(length(bytes))"), static_cast<std::int64_t>(text.size()));

  // One line grows in the middle: every later byte moves, one chunk changes.
  const size_t at = text.find("Share number 8000\n");
  text.replace(at, 17, "Share number eight thousand");
  WriteFile(text);
  const std::vector<Chunk> second = CutIntoChunks(text);
  std::set<std::string> changed;
  const std::set<std::string> before = HashesOf(first);
  for (const std::string& hash : HashesOf(second)) {
    if (before.count(hash) == 0) changed.insert(hash);
  }
  EXPECT_LE(changed.size(), 2u);
  EXPECT_EQ(Stored("count(*)"), static_cast<std::int64_t>(second.size()));
  EXPECT_EQ(Stored("sum(length(bytes))"), static_cast<std::int64_t>(text.size()));

  // Read back: the hash without the bytes, the bytes when asked.
  KnownState::File file = ReadFile();
  EXPECT_FALSE(file.contentLoaded);
  EXPECT_EQ(file.hash, ContentHash(text));
  std::string error;
  ASSERT_TRUE(db_->LoadKnownContent(&file, &error)) << error;
  EXPECT_TRUE(file.content == text);

  // A small file leaves none of the large one's chunks behind.
  WriteFile("[global]\n");
  EXPECT_EQ(Stored("count(*)"), 1);
  file = ReadFile();
  ASSERT_TRUE(db_->LoadKnownContent(&file, &error)) << error;
  EXPECT_EQ(file.content, "[global]\n");
}

TEST_F(KnownStoreTest, BytesThatNoLongerMatchTheirHashAreReportedCorrupt) {
  WriteFile(ManyShares());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE known_chunks SET bytes = zeroblob(length(bytes))"
                              " WHERE rowid = (SELECT min(rowid) FROM known_chunks)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  KnownState::File file = ReadFile();
  std::string error;
  EXPECT_FALSE(db_->LoadKnownContent(&file, &error));
  EXPECT_NE(error.find("corrupt"), std::string::npos) << error;
}

// A row of an older host: the whole content, no hash.
TEST_F(KnownStoreTest, AnOlderHostsKnownFileIsReadWholeAndRewrittenAsChunks) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO known_files (path, present, content)"
                         " VALUES ('/etc/samba/smb.conf', 1, '[global]\n   workgroup = OLD\n')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  KnownState known;
  bool any = false;
  std::string error;
  ASSERT_TRUE(db_->ReadKnown(&known, &any, &error)) << error;
  ASSERT_TRUE(any);
  ASSERT_EQ(known.files.size(), 1u);
  EXPECT_TRUE(known.files[0].contentLoaded);
  EXPECT_EQ(known.files[0].hash, ContentHash("[global]\n   workgroup = OLD\n"));
  ASSERT_TRUE(db_->WriteKnown(known, &error)) << error;
  KnownState::File file = ReadFile();
  EXPECT_FALSE(file.contentLoaded);
  ASSERT_TRUE(db_->LoadKnownContent(&file, &error)) << error;
  EXPECT_EQ(file.content, "[global]\n   workgroup = OLD\n");
  EXPECT_EQ(QueryInt(path_, "SELECT length(content) FROM known_files"), 0);
}

TEST_F(KnownStoreTest, TheRetentionBoundsTheBytesAndGivesTheSpaceBack) {
  EXPECT_EQ(QueryInt(path_, "PRAGMA auto_vacuum"), 2);  // incremental
  const std::string diff(2 * 1024 * 1024, 'x');
  std::int64_t newest = 0;
  for (int i = 0; i < 40; ++i) {
    Entry entry;
    entry.api = "ZEVO.Core.FileServ.SMB";
    entry.method = kOutsideChange;
    entry.reply["success"] = true;
    Json::Value file;
    file["path"] = kSmbConf;
    file["diff"] = diff;
    entry.files.append(file);
    std::string error;
    ASSERT_TRUE(db_->Append(&entry, &error)) << error;
    newest = entry.id;
  }
  std::vector<Entry> kept;
  std::string error;
  ASSERT_TRUE(db_->List(1000, 0, &kept, &error)) << error;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().id, newest);
  EXPECT_LE(static_cast<std::int64_t>(kept.size()) * static_cast<std::int64_t>(diff.size()),
            kKeptBytes);
  EXPECT_GE(kept.size(), 14u);
  // Once the log is checkpointed, the file holds about what is kept, not
  // all that was ever written (80 MiB).
  db_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  struct stat status {};
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_LT(status.st_size, kKeptBytes + 4 * 1024 * 1024);
}

// A database made before the retention gave space back is rebuilt once.
TEST(KnownStoreMigrationTest, AnOlderDatabaseIsRebuiltToGiveSpaceBack) {
  TempFolder folder{"zevo-known"};
  const std::string path = folder.File("old.sqlite");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (x); PRAGMA user_version=0", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  ASSERT_EQ(QueryInt(path, "PRAGMA auto_vacuum"), 0);
  std::string error;
  ASSERT_NE(Database::Open(path, &error), nullptr) << error;
  EXPECT_EQ(QueryInt(path, "PRAGMA auto_vacuum"), 2);
}

}  // namespace
}  // namespace zevo::history
