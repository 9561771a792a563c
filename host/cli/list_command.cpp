// zevo-api list: one line per row of the module's table, "API VERSION METHOD".
#include <iostream>
#include <vector>

#include "host_commands.h"
#include "module_table.h"

namespace zevo::host {

int RunList(const HostOptions& options) {
  std::string error;
  const ZEVO::APITableRow* table = LoadModuleTable(options.modulePath, &error);
  std::vector<ZEVO::APITableRow> rows;
  if (table == nullptr || !ReadTableRows(table, &rows, &error)) {
    std::cerr << "zevo-api: " << error << " (module " << options.modulePath << ")\n";
    return kExitHostError;
  }
  for (const ZEVO::APITableRow& row : rows) {
    std::cout << row.api << ' ' << row.version << ' ' << row.method << '\n';
  }
  std::cout.flush();
  return kExitSuccess;
}

}  // namespace zevo::host
