// The system library's services, on the appliance's fixed paths
// (service_manager.h does the work).
#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "syslib/common/appliance_paths.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_manager.h"
#include "syslib/services/service_recording.h"
#include "platform/service_recovery.h"
#include "platform/zevo_system_library.h"

namespace {

using zevo::syslib::ServiceAction;
using zevo::syslib::ServiceManager;

ServiceManager ApplianceServices() {
  namespace paths = zevo::syslib::paths;
  return ServiceManager({paths::kServiceControlDir, paths::kServiceStateDir, paths::kServiceLog});
}

// Carries out `action`, or only records it while the host's preview records
// (service_recording.h).
int RunOrRecord(ServiceAction action, const char* name) {
  if (zevo::syslib::RecordServiceAction(action, name)) return 0;
  return ApplianceServices().Run(action, name);
}

// A folder's identity and last change, to tell that it has not changed.
struct FolderStamp {
  dev_t device;
  ino_t inode;
  long long changedNs;
  bool operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && changedNs == other.changedNs;
  }
};

std::optional<FolderStamp> StampOf(const char* folder) {
  struct stat status;
  if (stat(folder, &status) != 0) return std::nullopt;
  return FolderStamp{status.st_dev, status.st_ino,
                     status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}

// `flags` of start and stop is reserved and must be 0.
bool FlagsRefused(int flags) {
  if (flags == 0) return false;
  SYSLIB_ERROR(zevo::syslib::kErrInvalid);
  return true;
}

}  // namespace

namespace zevo::platform {

int FinishHalfDoneServiceActions() { return ApplianceServices().RecoverAll(); }

int FinishOwedServiceActions() {
  if (zevo::syslib::RecordingServiceActions()) return 0;
  return ApplianceServices().FinishOwedActions();
}

int ResumeDeadPauses(bool fullLook) {
  if (zevo::syslib::RecordingServiceActions()) return 0;
  // The state folder as the last look left it with no pause's record in it:
  // a pause writes its record there, which changes the folder's time.
  static std::mutex memoMutex;
  static std::optional<FolderStamp> quiet;
  const std::optional<FolderStamp> now = StampOf(zevo::syslib::paths::kServiceStateDir);
  {
    const std::lock_guard<std::mutex> lock(memoMutex);
    if (!fullLook && now && quiet == now) return 0;
  }
  bool recordsLeft = true;
  const int healed = ApplianceServices().HealDeadPauses(nullptr, &recordsLeft);
  const std::lock_guard<std::mutex> lock(memoMutex);
  quiet = recordsLeft ? std::nullopt : now;
  return healed;
}

}  // namespace zevo::platform

extern "C" {

int VLIBServiceIsEnabled(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceIsEnabled", name)) return 0;
  return ApplianceServices().IsEnabled(name) ? 1 : 0;
}

int VLIBServiceStart(const char* name, int flags) {
  if (SYSLIB_FAULT("VLIBServiceStart", name) || FlagsRefused(flags)) return -1;
  return RunOrRecord(ServiceAction::kStart, name);
}

int VLIBServiceStop(const char* name, int flags) {
  if (SYSLIB_FAULT("VLIBServiceStop", name) || FlagsRefused(flags)) return -1;
  return RunOrRecord(ServiceAction::kStop, name);
}

int VLIBServiceRestart(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceRestart", name)) return -1;
  return RunOrRecord(ServiceAction::kRestart, name);
}

int VLIBServiceReload(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceReload", name)) return -1;
  return RunOrRecord(ServiceAction::kReload, name);
}

int VLIBServicePause(const char* name) {
  if (SYSLIB_FAULT("VLIBServicePause", name)) return -1;
  return RunOrRecord(ServiceAction::kPause, name);
}

int VLIBServiceCanAct(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceCanAct", name)) return -1;
  return ApplianceServices().CheckCanAct(name);
}

int VLIBServiceResume(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceResume", name)) return -1;
  return RunOrRecord(ServiceAction::kResume, name);
}

}  // extern "C"
