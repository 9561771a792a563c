// The system library's services, on the appliance's fixed paths
// (service_manager.h does the work).
#include "standins/syslib/common/appliance_paths.h"
#include "standins/syslib/common/last_error.h"
#include "standins/syslib/services/service_manager.h"
#include "standins/syslib/services/service_recording.h"
#include "platform/service_recovery.h"
#include "platform/zevo_system_library.h"

namespace {

using zevo::syslib::ServiceAction;
using zevo::syslib::ServiceManager;

// Builds a new manager for each call, so the functions below share no manager object between
// threads.
ServiceManager ApplianceServices() {
  namespace paths = zevo::syslib::paths;
  return ServiceManager({paths::kServiceControlDir, paths::kServiceStateDir, paths::kServiceLog});
}

// Carries out `action`, or only records it while the host's preview records
// (service_recording.h).
int RunOrRecord(ServiceAction action, const char* name) {
  // False means either that recording is off or that the name is null; both go on to the manager.
  if (zevo::syslib::RecordServiceAction(action, name)) return 0;
  return ApplianceServices().Run(action, name);
}

// `flags` of start and stop is reserved and must be 0.
bool FlagsRefused(int flags) {
  // Tested ahead of RunOrRecord, so a nonzero value fails even while recording is on and leaves no
  // entry in the record.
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

int ResumeDeadPauses() {
  if (zevo::syslib::RecordingServiceActions()) return 0;
  return ApplianceServices().HealDeadPauses();
}

}  // namespace zevo::platform

extern "C" {

// Changes nothing, so it bypasses the recorder. A fault gives 0, which by the return value alone
// looks the same as a service that is not enabled.
int VLIBServiceIsEnabled(const char* name) {
  if (SYSLIB_FAULT("VLIBServiceIsEnabled", name)) return 0;
  return ApplianceServices().IsEnabled(name) ? 1 : 0;
}

int VLIBServiceStart(const char* name, int flags) {
  // The order matters: when the fault check answers true, the flags are not examined and
  // FlagsRefused records no error of its own.
  if (SYSLIB_FAULT("VLIBServiceStart", name) || FlagsRefused(flags)) return -1;
  return RunOrRecord(ServiceAction::kStart, name);
}

int VLIBServiceStop(const char* name, int flags) {
  if (SYSLIB_FAULT("VLIBServiceStop", name) || FlagsRefused(flags)) return -1;
  return RunOrRecord(ServiceAction::kStop, name);
}

int VLIBServiceRestart(const char* name) {
  // Restart, reload, pause and resume take no flags, so the fault check is all that stands before
  // RunOrRecord.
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
