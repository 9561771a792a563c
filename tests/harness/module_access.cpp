// The module as the host sees it: loaded once per process, reached only
// through GetAPITable() and its rows.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/module_table.h"
#include "tests/harness/harness.h"

#ifndef ZEVO_MODULE_PATH
#error "ZEVO_MODULE_PATH must name the module"
#endif

namespace zevo::test {
namespace {

// Loads modules and looks up API entries in the tables they return, for tests to call. One path
// serves the module named at build time, whose load result, table or error text, is kept in a
// function static. The other takes a module path and keeps tables in a map under a mutex. Both
// then read the rows and pick one by API, version and method. Trouble with loading or reading is a
// test failure, while a row that is not found just gives nullptr.
constexpr char kApiName[] = "ZEVO.Core.FileServ.SMB";

struct LoadedModule {
  const ZEVO::APITableRow* table = nullptr;
  std::string error;
};

const LoadedModule& Module() {
  // A failed load is kept too: later calls see the same null table and error, with no second
  // attempt.
  static const LoadedModule loaded = [] {
    LoadedModule module;
    module.table = dispatch::LoadModuleTable(ZEVO_MODULE_PATH, &module.error);
    return module;
  }();
  return loaded;
}

}  // namespace

const ZEVO::APITableRow* ModuleTable() {
  const LoadedModule& module = Module();
  if (module.table == nullptr) {
    ADD_FAILURE() << module.error << " (module " << ZEVO_MODULE_PATH << ")";
    // Static because the pointer outlives the call. A caller gets one all-null row rather than a
    // null pointer.
    static const ZEVO::APITableRow kEmptyTable[] = {{nullptr, 0, nullptr, nullptr}};
    return kEmptyTable;
  }
  return module.table;
}

ZEVO::APIEntry FindEntry(int version, const std::string& method) {
  std::vector<ZEVO::APITableRow> rows;
  std::string error;
  if (!dispatch::ReadTableRows(ModuleTable(), &rows, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  const ZEVO::APITableRow* row = dispatch::FindRow(rows, kApiName, version, method);
  return row == nullptr ? nullptr : row->entry;
}

ZEVO::APIEntry FindEntryIn(const std::string& modulePath, const std::string& api, int version,
                           const std::string& method) {
  static std::mutex mutex;
  static std::map<std::string, const ZEVO::APITableRow*> tables;
  const ZEVO::APITableRow* table = nullptr;
  {
    // Held across the load, so two threads asking for one path cannot both load it.
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = tables.find(modulePath);
    if (found == tables.end()) {
      std::string error;
      table = dispatch::LoadModuleTable(modulePath, &error);
      if (table == nullptr) ADD_FAILURE() << error << " (module " << modulePath << ")";
      // A null table is stored as well, so a bad path fails the test once and later calls quietly
      // return nullptr.
      found = tables.emplace(modulePath, table).first;
    }
    table = found->second;
  }
  if (table == nullptr) return nullptr;
  std::vector<ZEVO::APITableRow> rows;
  std::string error;
  if (!dispatch::ReadTableRows(table, &rows, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  const ZEVO::APITableRow* row = dispatch::FindRow(rows, api, version, method);
  return row == nullptr ? nullptr : row->entry;
}

}  // namespace zevo::test
