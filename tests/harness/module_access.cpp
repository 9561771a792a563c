// The module as the host sees it: loaded once per process, reached only
// through GetAPITable() and its rows.
#include <string>
#include <vector>

#include "dispatch/module_table.h"
#include "tests/harness/harness.h"

#ifndef ZEVO_MODULE_PATH
#error "ZEVO_MODULE_PATH must name the module"
#endif

namespace zevo::test {
namespace {

constexpr char kApiName[] = "ZEVO.Core.FileServ.SMB";

struct LoadedModule {
  const ZEVO::APITableRow* table = nullptr;
  std::string error;
};

const LoadedModule& Module() {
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

}  // namespace zevo::test
