/*
 * Loads modules, copies their API tables into one vector of rows and finds the row that serves a
 * call. LoadModuleRows drives the work: each module is loaded, its table read into a vector of its
 * own, and its rows added once FindRow shows that none is taken. A row's API, version and method
 * together form its unique key.
 */
#include "dispatch/module_table.h"

#include <dlfcn.h>

namespace zevo::dispatch {
namespace {

// A table longer than this has lost its all-zero end row.
constexpr size_t kMaxRows = 4096;

// All four fields must be empty; a row that lacks just some of them is malformed, not the end.
bool IsEndRow(const ZEVO::APITableRow& row) {
  return row.api == nullptr && row.version == 0 && row.method == nullptr &&
         row.entry == nullptr;
}

}  // namespace

const ZEVO::APITableRow* LoadModuleTable(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = std::string("cannot load the module: ") + dlerror();
    return nullptr;
  }
  using GetTable = const ZEVO::APITableRow* (*)();
  auto getTable = reinterpret_cast<GetTable>(dlsym(handle, "GetAPITable"));
  if (getTable == nullptr) {
    *error = std::string("the module has no API table: ") + dlerror();
    return nullptr;
  }
  const ZEVO::APITableRow* table = getTable();
  if (table == nullptr) {
    *error = "the module's GetAPITable() returned no table";
  }
  // The handle is not closed, because the rows still point at names and entry functions inside the
  // module.
  return table;
}

bool ReadTableRows(const ZEVO::APITableRow* table, std::vector<ZEVO::APITableRow>* rows,
                   std::string* error) {
  rows->clear();
  // The end row counts towards the limit, so a table may hold at most 4095 rows before it.
  for (size_t i = 0; i < kMaxRows; ++i) {
    const ZEVO::APITableRow& row = table[i];
    if (IsEndRow(row)) return true;
    if (row.api == nullptr || row.method == nullptr || row.entry == nullptr) {
      *error = "row " + std::to_string(i + 1) +
               " of the module's table lacks its API name, method or entry function";
      return false;
    }
    rows->push_back(row);
  }
  *error = "the module's table has no all-zero end row within " + std::to_string(kMaxRows) +
           " rows";
  return false;
}

bool LoadModuleRows(const std::vector<std::string>& paths, std::vector<ZEVO::APITableRow>* rows,
                    std::string* error) {
  rows->clear();
  for (const std::string& path : paths) {
    std::vector<ZEVO::APITableRow> own;
    const ZEVO::APITableRow* table = LoadModuleTable(path, error);
    if (table == nullptr || !ReadTableRows(table, &own, error)) {
      *error += " (module " + path + ")";
      // `*rows` keeps the rows of earlier modules on failure, so callers must go by the return
      // value.
      return false;
    }
    for (const ZEVO::APITableRow& row : own) {
      if (FindRow(*rows, row.api, row.version, row.method) != nullptr) {
        *error = std::string("two modules serve ") + row.api + " " + std::to_string(row.version) +
                 " " + row.method + " (module " + path + ")";
        return false;
      }
      rows->push_back(row);
    }
  }
  return true;
}

const ZEVO::APITableRow* FindRow(const std::vector<ZEVO::APITableRow>& rows,
                                 const std::string& api, int version,
                                 const std::string& method) {
  for (const ZEVO::APITableRow& row : rows) {
    // The pointer leads into `rows` and holds only while that vector is neither changed nor
    // destroyed.
    if (row.version == version && api == row.api && method == row.method) return &row;
  }
  return nullptr;
}

}  // namespace zevo::dispatch
