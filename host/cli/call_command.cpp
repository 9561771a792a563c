// zevo-api call API VERSION METHOD [PARAMS_JSON]
#include <pwd.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "call_dispatch.h"
#include "host_commands.h"
#include "module_table.h"
#include "recorded_call.h"
#include "sandbox.h"
#include "strict_json.h"

namespace zevo::host {
namespace {

int HostError(const std::string& message) {
  std::cerr << "zevo-api: " << message << '\n';
  return kExitHostError;
}

// The Unix user who runs the command, named by the machine's own account
// database (so read before the sandbox mounts the tree's /etc).
std::string UnixUserName() {
  const uid_t uid = getuid();
  const struct passwd* account = getpwuid(uid);
  return account != nullptr ? account->pw_name : "uid " + std::to_string(uid);
}

// Calls that change the appliance are recorded in its history; the call
// runs the same whether or not the history works.
CallResult DispatchRecorded(const std::vector<ZEVO::APITableRow>& rows, const CallArguments& call,
                            const Json::Value& params, const std::string& user) {
  if (!history::IsRecordedMethod(call.method)) {
    return DispatchCall(rows, call.api, call.version, call.method, params);
  }
  history::FaultLog faults;
  history::RecordedCall recorded(rows, call.api, history::kDatabasePath, &faults);
  return recorded.Run(call.version, call.method, params, user).call;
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

  const std::string user = UnixUserName();
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return HostError("--root " + options.root + ": " + error);
  }

  const CallResult result = DispatchRecorded(rows, call, params, user);
  if (result.outcome != CallOutcome::kAnswered) return HostError(result.reason);
  std::cout << result.line << std::endl;
  return result.succeeded ? kExitSuccess : kExitCallFailed;
}

}  // namespace zevo::host
