// The known state (Database::ReadKnown, WriteKnown, ReplaceKnown), the
// pending change made outside, and the owned files read from disk.
#include "history/known_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dispatch/reply_line.h"
#include "dispatch/strict_json.h"
#include "history/sqlite_statement.h"

namespace zevo::history {

bool ReadOwnedFiles(KnownState* now, std::string* error) {
  now->files.clear();
  for (const char* path : kOwnedFiles) {
    KnownState::File file{path, false, ""};
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (in.bad()) {
        *error = std::string("cannot read ") + path;
        return false;
      }
      file.present = true;
      file.content = bytes.str();
    } else if (errno != ENOENT) {
      *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
      return false;
    }
    now->files.push_back(std::move(file));
  }
  return true;
}

bool SameFiles(const KnownState& a, const KnownState& b) {
  if (a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const KnownState::File& x = a.files[i];
    const KnownState::File& y = b.files[i];
    if (x.path != y.path || x.present != y.present || x.content != y.content) return false;
  }
  return true;
}

bool Database::ReadKnown(KnownState* known, bool* any, std::string* error) {
  known->files.clear();
  known->settings = Json::Value();
  *any = false;
  Statement files(db_, "SELECT path, present, content FROM known_files ORDER BY rowid");
  Statement settings(db_, "SELECT settings FROM known_settings WHERE id = 1");
  if (!files.Prepared() || !settings.Prepared()) {
    *error = DatabaseError(db_);
    return false;
  }
  int step;
  while ((step = files.Step()) == SQLITE_ROW) {
    known->files.push_back({files.ColumnText(0), files.ColumnInt(1) != 0, files.ColumnText(2)});
  }
  if (step != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  step = settings.Step();
  if (step == SQLITE_ROW && !settings.ColumnIsNull(0)) {
    std::string reason;
    if (!dispatch::ParseStrictJson(settings.ColumnText(0), &known->settings, &reason)) {
      *error = "the database file is corrupt (the known settings hold no valid JSON: " + reason +
               ")";
      return false;
    }
  } else if (step != SQLITE_ROW && step != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  *any = !known->files.empty();
  return true;
}

bool Database::ReplaceKnown(const KnownState& known, std::string* error) {
  if (!Execute(db_, "DELETE FROM known_files", error)) return false;
  for (const KnownState::File& file : known.files) {
    Statement insert(db_, "INSERT INTO known_files (path, present, content) VALUES (?1, ?2, ?3)");
    insert.BindText(1, file.path);
    insert.BindInt(2, file.present ? 1 : 0);
    insert.BindText(3, file.content);
    if (insert.Step() != SQLITE_DONE) {
      *error = DatabaseError(db_);
      return false;
    }
  }
  Statement settings(db_, "INSERT OR REPLACE INTO known_settings (id, settings) VALUES (1, ?1)");
  if (known.settings.isNull()) {
    settings.BindNull(1);
  } else {
    settings.BindText(1, dispatch::CompactJson(known.settings));
  }
  if (settings.Step() != SQLITE_DONE) {
    *error = DatabaseError(db_);
    return false;
  }
  return true;
}

bool Database::WriteKnown(const KnownState& known, std::string* error) {
  if (!Execute(db_, "BEGIN IMMEDIATE", error)) return false;
  if (!ReplaceKnown(known, error)) {
    std::string ignored;
    (void)Execute(db_, "ROLLBACK", &ignored);
    return false;
  }
  return Execute(db_, "COMMIT", error);
}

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
  if (!Read(newest.ColumnInt(0), entry, &exists, error)) return false;
  *found = exists && entry->method == kOutsideChange;
  return true;
}

}  // namespace zevo::history
