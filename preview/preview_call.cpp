#include "preview/preview_call.h"

#include <algorithm>
#include <cstring>

#include "dispatch/call_step.h"
#include "platform/appliance_paths.h"
#include "platform/service_recording.h"
#include "profiles/profile_list.h"
#include "preview/config_check.h"
#include "preview/file_changes.h"
#include "preview/preview_reply.h"
#include "preview/throwaway_mounts.h"

namespace zevo::preview {
namespace {

// Recording for exactly the length of the call, whatever way it ends.
class ServiceRecording {
 public:
  ServiceRecording() { platform::StartRecordingServiceActions(); }
  ServiceRecording(const ServiceRecording&) = delete;
  ServiceRecording& operator=(const ServiceRecording&) = delete;
  ~ServiceRecording() { (void)platform::StopRecordingServiceActions(); }
  std::vector<platform::RecordedServiceAction> Stop() {
    return platform::StopRecordingServiceActions();
  }
};

// What the system library keeps for itself, not a setting: the call may
// write it (Samba asked for the first time in this tree), but a preview shows
// only what the call would change of the appliance.
bool KeptForTheLibrary(const FileChange& change) {
  return std::strcmp(change.path.c_str(), platform::paths::kSambaFactsFile) == 0;
}

}  // namespace

bool PreviewCall(const dispatch::CallStep& step, PreviewReport* report, std::string* error) {
  ThrowAwayMounts mounts;
  if (!mounts.Enter(error)) return false;

  PreviewOutcome outcome;
  ServiceRecording recording;
  const calllog::CallScope scope;
  const dispatch::CallResult result = step.Run();
  outcome.services = recording.Stop();
  outcome.log = scope.Lines();
  if (result.outcome != dispatch::CallOutcome::kAnswered) {
    *error = result.reason;
    return false;
  }
  outcome.reply = result.reply;
  if (!CollectFileChanges(mounts.Folders(), &outcome.files, error)) return false;
  outcome.files.erase(
      std::remove_if(outcome.files.begin(), outcome.files.end(), KeptForTheLibrary),
      outcome.files.end());
  // After the changes are taken, so that nothing testparm may leave behind
  // is shown as the call's.
  const profiles::Profile* profile = profiles::Find(step.request().api);
  outcome.profile = profile;
  outcome.configCheck = CheckConfiguration(profile == nullptr ? nullptr : profile->check);
  return ReportPreview(outcome, report, error);
}

}  // namespace zevo::preview
