// The known state (Database::ReadKnown, WriteKnown, ReplaceKnown), the
// pending change made outside, and the owned files read from disk.
#include "history/known_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>

#include "dispatch/reply_line.h"
#include "dispatch/strict_json.h"
#include "history/content_chunks.h"
#include "history/sqlite_statement.h"
#include "profiles/profile_list.h"

namespace zevo::history {

namespace {

// A file's chunks as a known_files row keeps them: "HASH:SIZE" each,
// separated by spaces, in order.
std::string ChunkList(const std::vector<Chunk>& chunks) {
  std::string list;
  for (const Chunk& chunk : chunks) {
    if (!list.empty()) list += ' ';
    // The offset is not written, since ParseChunkList gets it back by adding up the sizes, so the
    // order of the chunks must be kept.
    list += chunk.hash + ':' + std::to_string(chunk.size);
  }
  return list;
}

// Reads back what ChunkList wrote: "a:10 b:5" gives a at offset 0 and b at offset 10. An empty
// list is valid and gives no chunks. On false, `chunks` may hold those read before the bad word.
bool ParseChunkList(const std::string& list, std::vector<Chunk>* chunks) {
  chunks->clear();
  std::istringstream words(list);
  size_t offset = 0;
  for (std::string word; words >> word;) {
    const size_t colon = word.find(':');
    if (colon == std::string::npos || colon + 1 == word.size()) return false;
    Chunk chunk;
    chunk.hash = word.substr(0, colon);
    chunk.offset = offset;
    try {
      // std::stoull throws both on text that does not start as a number and on a value out of
      // range; either makes the whole list unreadable.
      chunk.size = static_cast<size_t>(std::stoull(word.substr(colon + 1)));
    } catch (const std::exception&) {
      return false;
    }
    offset += chunk.size;
    chunks->push_back(std::move(chunk));
  }
  return true;
}

// Its result is false in every case, so a caller can end with `step == SQLITE_DONE || Fail(db,
// error)` and fill the error only on failure.
bool Fail(sqlite3* db, std::string* error) {
  *error = DatabaseError(db);
  return false;
}

// The chunks that the known files hold now.
bool StoredChunks(sqlite3* db, std::set<std::string>* hashes, std::string* error) {
  Statement select(db, "SELECT chunks FROM known_files WHERE chunks IS NOT NULL");
  if (!select.Prepared()) return Fail(db, error);
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    std::vector<Chunk> chunks;
    if (!ParseChunkList(select.ColumnText(0), &chunks)) continue;  // rewritten below
    for (Chunk& chunk : chunks) hashes->insert(std::move(chunk.hash));
  }
  return step == SQLITE_DONE || Fail(db, error);
}

}  // namespace

// The hash and chunks must be made before `content` is moved into the file. A missing file keeps
// both empty, so two missing files compare equal in SameFiles.
KnownState::File KnownFile(std::string path, bool present, std::string content) {
  KnownState::File file;
  file.path = std::move(path);
  file.present = present;
  if (present) {
    file.hash = ContentHash(content);
    file.chunks = CutIntoChunks(content);
  }
  file.content = std::move(content);
  return file;
}

namespace {

// The bytes of `path` in one read of the size its status gives (a file
// that grew meanwhile takes more); 0, or the errno of the failure.
int ReadBytes(const char* path, std::string* bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  int failure = fstat(fd, &info) == 0 ? 0 : errno;
  size_t length = 0;
  // The one byte more leaves room to see the end: a file of 100 bytes gets a buffer of 101, the
  // first read fills 100 and the next one returns 0 without the buffer having to grow. A size of 0
  // starts with 4096 bytes.
  bytes->resize(failure == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096);
  while (failure == 0) {
    const ssize_t got = pread(fd, &(*bytes)[length], bytes->size() - length,
                              static_cast<off_t>(length));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
    // A full buffer must grow before the next read: pread asked for 0 bytes returns 0, which would
    // pass for the end of the file and cut it short.
    if (length == bytes->size()) bytes->resize(bytes->size() * 2);
  }
  (void)close(fd);
  bytes->resize(length);
  return failure;
}

}  // namespace

std::string KnownStateApi(const std::string& api) {
  const profiles::Profile* own = profiles::Find(api);
  // `ownedFiles` ends with a null pointer, so a null first element means that the profile owns
  // nothing. An API without a profile stands for itself.
  if (own == nullptr || *own->ownedFiles != nullptr) return api;
  for (const profiles::Profile* const* profile = profiles::AllProfiles(); *profile != nullptr;
       ++profile) {
    if (*(*profile)->ownedFiles != nullptr) return (*profile)->api;
  }
  return api;
}

std::vector<std::string> OwnedFiles(const std::string& api) {
  std::vector<std::string> files;
  const profiles::Profile* profile = profiles::Find(api);
  if (profile == nullptr) return files;
  for (const char* const* path = profile->ownedFiles; *path != nullptr; ++path) {
    files.emplace_back(*path);
  }
  return files;
}

bool ReadOwnedFiles(const std::string& api, KnownState* now, std::string* error) {
  now->files.clear();
  for (const std::string& path : OwnedFiles(api)) {
    std::string bytes;
    const int failure = ReadBytes(path.c_str(), &bytes);
    // A missing file is a state of its own, not an error, so that a file removed or created
    // outside can be told from the known state.
    if (failure == ENOENT) {
      now->files.push_back(KnownFile(path, false, ""));
    } else if (failure != 0) {
      *error = "cannot read " + path + ": " + std::strerror(failure);
      return false;
    } else {
      now->files.push_back(KnownFile(path, true, std::move(bytes)));
    }
  }
  return true;
}

// Compares position by position, so both lists need the same order: ReadOwnedFiles follows the
// profile's list, and ReplaceKnown and ReadKnown keep that order through the rowid. The settings
// are not compared.
bool SameFiles(const KnownState& a, const KnownState& b) {
  if (a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const KnownState::File& x = a.files[i];
    const KnownState::File& y = b.files[i];
    if (x.path != y.path || x.present != y.present || x.hash != y.hash) return false;
  }
  return true;
}

// `*any` depends on the file rows alone: a state stored without files reads back as none, and
// RecordOutsideChange then writes the state anew.
bool Database::ReadKnown(KnownState* known, bool* any, std::string* error) {
  known->files.clear();
  known->settings = Json::Value();
  *any = false;
  // Rows of an older host hold the whole content and no hash: only theirs
  // are read whole.
  Statement files(db_,
                  "SELECT path, present, hash, chunks, CASE WHEN hash IS NULL THEN content END"
                  " FROM known_files ORDER BY rowid");
  Statement settings(db_, "SELECT settings FROM known_settings WHERE id = 1");
  if (!files.Prepared() || !settings.Prepared()) return Fail(db_, error);
  int step;
  while ((step = files.Step()) == SQLITE_ROW) {
    const bool present = files.ColumnInt(1) != 0;
    // Without a stored hash, KnownFile makes the hash and chunks from the content, so these rows
    // compare like the newer ones.
    if (files.ColumnIsNull(2)) {
      known->files.push_back(KnownFile(files.ColumnText(0), present, files.ColumnText(4)));
      continue;
    }
    KnownState::File file;
    file.path = files.ColumnText(0);
    file.present = present;
    file.hash = files.ColumnText(2);
    // A missing file has no bytes to fetch. For a present one they stay in known_chunks until
    // LoadKnownContent is called, as comparing needs only the hash.
    file.contentLoaded = !present;
    if (!ParseChunkList(files.ColumnText(3), &file.chunks)) {
      *error = "the database file is corrupt (the known chunks of " + file.path +
               " cannot be read)";
      return false;
    }
    known->files.push_back(std::move(file));
  }
  if (step != SQLITE_DONE) return Fail(db_, error);
  step = settings.Step();
  // No row and a NULL column both leave the settings null, which is not an error.
  if (step == SQLITE_ROW && !settings.ColumnIsNull(0)) {
    std::string reason;
    if (!dispatch::ParseStrictJson(settings.ColumnText(0), &known->settings, &reason)) {
      *error = "the database file is corrupt (the known settings hold no valid JSON: " + reason +
               ")";
      return false;
    }
  } else if (step != SQLITE_ROW && step != SQLITE_DONE) {
    return Fail(db_, error);
  }
  *any = !known->files.empty();
  return true;
}

// Joins the chunks in their listed order and checks the result before touching `file`, so a
// failure leaves its content as it was.
bool Database::LoadKnownContent(KnownState::File* file, std::string* error) {
  if (file->contentLoaded) return true;
  Statement select(db_, "SELECT bytes FROM known_chunks WHERE hash = ?1");
  if (!select.Prepared()) return Fail(db_, error);
  std::string content;
  for (const Chunk& chunk : file->chunks) {
    select.Reset();
    select.BindText(1, chunk.hash);
    const int step = select.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Fail(db_, error);
    const size_t before = content.size();
    if (step == SQLITE_ROW) select.AppendColumnBytes(0, &content);
    // A missing row appends nothing, so this one check catches both an absent chunk and one of the
    // wrong length.
    if (content.size() - before != chunk.size) {
      *error = "the database file is corrupt (a known chunk of " + file->path + " is missing)";
      return false;
    }
  }
  // The sizes alone would let through chunks of the right length with other bytes.
  if (ContentHash(content) != file->hash) {
    *error = "the database file is corrupt (the known bytes of " + file->path +
             " do not match their hash)";
    return false;
  }
  file->content = std::move(content);
  file->contentLoaded = true;
  return true;
}

// Changes three tables in many steps, so it needs a transaction around it, as WriteKnown opens.
// Only the difference in chunks is written: with A and B stored and a new state of A, C and C, A
// is left alone, C is inserted once and B is deleted.
bool Database::ReplaceKnown(const KnownState& known, std::string* error) {
  std::set<std::string> stored;
  if (!StoredChunks(db_, &stored, error)) return false;
  std::set<std::string> kept;
  // OR IGNORE matters when a chunk is in the table but not in `stored`, as after a row whose chunk
  // list StoredChunks could not parse.
  Statement insert(db_, "INSERT OR IGNORE INTO known_chunks (hash, bytes) VALUES (?1, ?2)");
  if (!insert.Prepared()) return Fail(db_, error);
  for (const KnownState::File& file : known.files) {
    for (const Chunk& chunk : file.chunks) {
      // The insert into `kept` must come first, so that it also runs for chunks already stored;
      // otherwise the loop below would delete them.
      if (!kept.insert(chunk.hash).second || stored.count(chunk.hash) != 0) continue;
      // A file whose content was never loaded can still be written back, as long as all its chunks
      // are stored already.
      if (!file.contentLoaded) {
        *error = "the known bytes of " + file.path + " are not loaded";
        return false;
      }
      insert.Reset();
      insert.BindText(1, chunk.hash);
      insert.BindBlob(2, std::string_view(file.content).substr(chunk.offset, chunk.size));
      if (insert.Step() != SQLITE_DONE) return Fail(db_, error);
    }
  }
  Statement drop(db_, "DELETE FROM known_chunks WHERE hash = ?1");
  if (!drop.Prepared()) return Fail(db_, error);
  for (const std::string& hash : stored) {
    if (kept.count(hash) != 0) continue;
    drop.Reset();
    drop.BindText(1, hash);
    if (drop.Step() != SQLITE_DONE) return Fail(db_, error);
  }
  // Must come after StoredChunks, which reads these rows. Inserting all of them again in list
  // order gives the rowids that ReadKnown sorts by.
  if (!Execute(db_, "DELETE FROM known_files", error)) return false;
  Statement row(db_,
                "INSERT INTO known_files (path, present, content, hash, chunks)"
                " VALUES (?1, ?2, '', ?3, ?4)");
  if (!row.Prepared()) return Fail(db_, error);
  for (const KnownState::File& file : known.files) {
    row.Reset();
    row.BindText(1, file.path);
    row.BindInt(2, file.present ? 1 : 0);
    row.BindText(3, file.hash);
    row.BindText(4, ChunkList(file.chunks));
    if (row.Step() != SQLITE_DONE) return Fail(db_, error);
  }
  Statement settings(db_, "INSERT OR REPLACE INTO known_settings (id, settings) VALUES (1, ?1)");
  // Null settings are stored as SQL NULL, which ReadKnown gives back as null without parsing.
  if (known.settings.isNull()) {
    settings.BindNull(1);
  } else {
    settings.BindText(1, dispatch::CompactJson(known.settings));
  }
  return settings.Step() == SQLITE_DONE || Fail(db_, error);
}

bool Database::WriteKnown(const KnownState& known, std::string* error) {
  // IMMEDIATE takes the write lock at once, so no other writer can change the chunks between
  // ReplaceKnown's reading and its deleting.
  if (!Execute(db_, "BEGIN IMMEDIATE", error)) return false;
  if (!ReplaceKnown(known, error)) {
    // The rollback gets an error string of its own, so that `*error` keeps the reason ReplaceKnown
    // failed.
    std::string ignored;
    (void)Execute(db_, "ROLLBACK", &ignored);
    return false;
  }
  return Execute(db_, "COMMIT", error);
}

// Takes the newest entry that is a set or an outside change, and reports it only if it is the
// latter. With 7 an outside change and 8 a clean_cache, 7 is found; once 9 is a set, nothing is.
bool Database::PendingOutsideChange(Entry* entry, bool* found, std::string* error) {
  *found = false;
  Statement newest(db_,
                   "SELECT id FROM entries WHERE method IN ('set', ?1) ORDER BY id DESC LIMIT 1");
  newest.BindText(1, kOutsideChange);
  const int step = newest.Step();
  if (step == SQLITE_DONE) return true;
  if (step != SQLITE_ROW) {
    *error = DatabaseError(db_);
    return false;
  }
  bool exists = false;
  // `entry` is filled even when the newest one is a set, so callers must go by `*found`.
  if (!Read(newest.ColumnInt(0), entry, &exists, error)) return false;
  *found = exists && entry->method == kOutsideChange;
  return true;
}

}  // namespace zevo::history
