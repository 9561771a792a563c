// Recording instead of acting, for the host's preview of a call: while
// recording is on, every VLIBService* action (start, stop, restart, reload,
// pause, resume) touches no process and no file, answers success and is
// kept, in order, for the caller that switched recording on. It is off
// unless a caller switches it on; nothing else in the library changes.
#pragma once

#include <string>
#include <vector>

#include "standins/syslib/services/service_manager.h"

namespace zevo::syslib {

struct RecordedServiceAction {
  std::string action;   // "start", "stop", "restart", "reload", "pause", "resume"
  std::string service;  // the name the caller gave
};

// Starts recording with an empty record.
void StartRecordingServiceActions();

// Ends recording and hands back what was recorded, in the order of the calls.
std::vector<RecordedServiceAction> StopRecordingServiceActions();

// For the VLIBService* functions: true while recording (and `name` is not
// null), and then `action` on `name` has been recorded in place of being
// carried out.
bool RecordServiceAction(ServiceAction action, const char* name);

}  // namespace zevo::syslib
