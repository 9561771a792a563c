// A prepared SQLite statement that finalises itself. Values only ever reach
// SQL through Bind*, never through the statement's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zevo::history {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return statement_ != nullptr; }
  void BindText(int index, const std::string& text);
  void BindInt(int index, std::int64_t value);
  void BindNull(int index);
  void BindBlob(int index, std::string_view bytes);
  // Ready to run again with new values.
  void Reset();
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();

  std::string ColumnText(int column) const;
  std::int64_t ColumnInt(int column) const;
  bool ColumnIsNull(int column) const;
  // A blob's (or text's) bytes, appended to `*bytes`.
  void AppendColumnBytes(int column, std::string* bytes) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL without values (schema, pragmas, transactions). False with
// `*error` set on failure.
bool Execute(sqlite3* db, const char* sql, std::string* error);

// The database's last error as a reason for people.
std::string DatabaseError(sqlite3* db);

}  // namespace zevo::history
