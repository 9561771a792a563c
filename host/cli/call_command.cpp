// zevo-api call API VERSION METHOD [PARAMS_JSON]
#include <iostream>
#include <vector>

#include "call_dispatch.h"
#include "call_setup.h"
#include "host_commands.h"

namespace zevo::host {

int RunCall(const HostOptions& options, const CallArguments& call) {
  Json::Value params;
  std::vector<ZEVO::APITableRow> rows;
  if (!PrepareCall(options, call, &params, &rows)) return kExitHostError;

  const CallResult result = DispatchCall(rows, call.api, call.version, call.method, params);
  // Only an answered call has a reply line to print. An answer that reports failure is still
  // printed and gets kExitCallFailed, which keeps it apart from a call the host could not
  // complete.
  if (result.outcome != CallOutcome::kAnswered) return HostError(result.reason);
  std::cout << result.line << std::endl;
  return result.succeeded ? kExitSuccess : kExitCallFailed;
}

}  // namespace zevo::host
