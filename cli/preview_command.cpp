// zevo-api preview API VERSION METHOD [PARAMS_JSON]: what the call would
// change, run for real on a throw-away copy (preview/).
#include <iostream>
#include <vector>

#include "cli/call_setup.h"
#include "cli/host_commands.h"
#include "preview/preview_call.h"

namespace zevo::cli {

int RunPreview(const HostOptions& options, const CallArguments& call) {
  std::vector<ZEVO::APITableRow> rows;
  std::optional<dispatch::CallStep> step;
  if (!PrepareCall(options, call, "", &rows, &step)) return kExitHostError;

  preview::PreviewReport report;
  std::string error;
  if (!preview::PreviewCall(*step, &report, &error)) {
    return HostError("preview: " + error);
  }
  std::cout << preview::PreviewLine(report) << std::endl;
  return kExitSuccess;
}

}  // namespace zevo::cli
