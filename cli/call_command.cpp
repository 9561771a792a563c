// zevo-api call API VERSION METHOD [PARAMS_JSON]
#include <pwd.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "cli/call_setup.h"
#include "cli/host_commands.h"
#include "cli/host_plugin.h"
#include "dispatch/call_step.h"
#include "dispatch/reply_line.h"

namespace zevo::cli {
namespace {

// The Unix user who runs the command, named by the machine's own account
// database (so read before the sandbox mounts the tree's /etc).
std::string UnixUserName() {
  const uid_t uid = getuid();
  const struct passwd* account = getpwuid(uid);
  return account != nullptr ? account->pw_name : "uid " + std::to_string(uid);
}

}  // namespace

int RunCall(const HostOptions& options, const CallArguments& call) {
  std::vector<ZEVO::APITableRow> rows;
  std::optional<dispatch::CallStep> step;
  if (!PrepareCall(options, call, UnixUserName(), &rows, &step)) return kExitHostError;

  // Calls that change the appliance are recorded in its history (a plugin,
  // so that other calls start without SQLite); the call runs the same
  // whether or not the history works.
  dispatch::Recorder recorder;
  if (step->ChangesAppliance()) {
    std::string error;
    const auto record = reinterpret_cast<RecordedCallEntry>(
        LoadPluginEntry(kHistoryPlugin, kRecordedCallEntry, &error));
    if (record != nullptr) {
      recorder = [record](const std::vector<ZEVO::APITableRow>& table,
                          const dispatch::CallRequest& request) {
        dispatch::CallResult recorded;
        record(&table, &request, &recorded);
        return recorded;
      };
    } else {
      std::cerr << "zevo-api: the call is not recorded in the history: " << error << std::endl;
    }
  }
  step->SettleServices();
  const dispatch::CallResult result = step->Run(recorder);
  if (result.outcome != dispatch::CallOutcome::kAnswered) return HostError(result.reason);
  std::cout << dispatch::ReplyLine(result.reply) << std::endl;
  return result.Succeeded() ? kExitSuccess : kExitCallFailed;
}

}  // namespace zevo::cli
