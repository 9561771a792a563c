/*
 * Prepares a call in steps that each end it on failure: parameters, module table, row, sandbox.
 * Mounting comes last, so bad JSON or an unknown method is reported before the tree is entered,
 * and module paths are opened as the machine's own files.
 */
#include "cli/call_setup.h"

#include <iostream>
#include <iterator>
#include <utility>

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

bool PrepareCall(const HostOptions& options, const CallArguments& call, const std::string& user,
                 std::vector<ZEVO::APITableRow>* rows, std::optional<dispatch::CallStep>* step) {
  std::string error;
  dispatch::CallRequest request{call.api,  call.version, call.method, Json::Value(),
                                user,      "",           "zevo-api call"};
  // Without PARAMS_JSON, stdin is never read and the parameters stay null.
  if (call.hasParams &&
      !dispatch::ParseStrictJson(ParamsText(call), &request.params, &error)) {
    (void)HostError("PARAMS_JSON is not valid JSON: " + error);
    return false;
  }

  if (!dispatch::LoadModuleRows(options.modulePaths, rows, &error)) {
    (void)HostError(error);
    return false;
  }
  // The rows must be loaded by now, as the step looks for its row among them; `request` is moved
  // from and not used again.
  step->emplace(*rows, std::move(request));
  if (!(*step)->HasRow()) {
    (void)HostError((*step)->NoRowReason() + " (see zevo-api list)");
    return false;
  }

  // A failed mount leaves `*rows` and `*step` filled, so callers must go by the return value.
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    (void)HostError("--root " + options.root + ": " + error);
    return false;
  }
  return true;
}

}  // namespace zevo::cli
