// zevo-api call API VERSION METHOD [PARAMS_JSON]
#include <iostream>
#include <vector>

#include "call_dispatch.h"
#include "host_commands.h"
#include "module_table.h"
#include "sandbox.h"
#include "strict_json.h"

namespace zevo::host {
namespace {

int HostError(const std::string& message) {
  std::cerr << "zevo-api: " << message << '\n';
  return kExitHostError;
}

}  // namespace

int RunCall(const HostOptions& options, const CallArguments& call) {
  std::string error;
  Json::Value params;  // null: a call without parameters
  if (call.hasParams && !ParseStrictJson(call.paramsJson, &params, &error)) {
    return HostError("PARAMS_JSON is not valid JSON: " + error);
  }

  const ZEVO::APITableRow* table = LoadModuleTable(options.modulePath, &error);
  std::vector<ZEVO::APITableRow> rows;
  if (table == nullptr || !ReadTableRows(table, &rows, &error)) {
    return HostError(error + " (module " + options.modulePath + ")");
  }
  if (FindRow(rows, call.api, call.version, call.method) == nullptr) {
    return HostError("no row of the module serves " + call.api + " version " +
                     std::to_string(call.version) + " method " + call.method +
                     " (see zevo-api list)");
  }

  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return HostError("--root " + options.root + ": " + error);
  }

  const CallResult result = DispatchCall(rows, call.api, call.version, call.method, params);
  if (result.outcome != CallOutcome::kAnswered) return HostError(result.reason);
  std::cout << result.line << std::endl;
  return result.succeeded ? kExitSuccess : kExitCallFailed;
}

}  // namespace zevo::host
