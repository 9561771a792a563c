#include "cli/call_setup.h"

#include <iostream>
#include <iterator>

#include "dispatch/module_table.h"
#include "dispatch/strict_json.h"
#include "sandbox/sandbox.h"

namespace zevo::cli {
namespace {

// PARAMS_JSON "-" reads the parameters from stdin, so that they need not
// show in the process list (the server passes a preview's this way).
constexpr char kParamsFromStdin[] = "-";

std::string ParamsText(const CallArguments& call) {
  if (call.paramsJson != kParamsFromStdin) return call.paramsJson;
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

}  // namespace

int HostError(const std::string& message) {
  std::cerr << "zevo-api: " << message << '\n';
  return kExitHostError;
}

bool PrepareCall(const HostOptions& options, const CallArguments& call, Json::Value* params,
                 std::vector<ZEVO::APITableRow>* rows) {
  std::string error;
  *params = Json::Value();  // null: a call without parameters
  if (call.hasParams && !dispatch::ParseStrictJson(ParamsText(call), params, &error)) {
    (void)HostError("PARAMS_JSON is not valid JSON: " + error);
    return false;
  }

  const ZEVO::APITableRow* table = dispatch::LoadModuleTable(options.modulePath, &error);
  if (table == nullptr || !dispatch::ReadTableRows(table, rows, &error)) {
    (void)HostError(error + " (module " + options.modulePath + ")");
    return false;
  }
  if (dispatch::FindRow(*rows, call.api, call.version, call.method) == nullptr) {
    (void)HostError("no row of the module serves " + call.api + " version " +
                    std::to_string(call.version) + " method " + call.method +
                    " (see zevo-api list)");
    return false;
  }

  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    (void)HostError("--root " + options.root + ": " + error);
    return false;
  }
  return true;
}

}  // namespace zevo::cli
