// zevo-api list: one line per row of the loaded modules' tables,
// "API VERSION METHOD".
#include <iostream>
#include <vector>

#include "cli/host_commands.h"
#include "dispatch/module_table.h"
#include "sandbox/sandbox.h"

namespace zevo::cli {

int RunList(const HostOptions& options) {
  std::string error;
  std::vector<ZEVO::APITableRow> rows;
  if (!dispatch::LoadModuleRows(options.modulePaths, &rows, &error)) {
    std::cerr << "zevo-api: " << error << '\n';
    return kExitHostError;
  }
  // Under --root the listing also enters the tree, as every command does, so
  // that a tree that cannot be mounted is reported the same way.
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    std::cerr << "zevo-api: --root " << options.root << ": " << error << '\n';
    return kExitHostError;
  }
  for (const ZEVO::APITableRow& row : rows) {
    std::cout << row.api << ' ' << row.version << ' ' << row.method << '\n';
  }
  std::cout.flush();
  return kExitSuccess;
}

}  // namespace zevo::cli
