// Recording instead of acting, for the host's preview of a call: while
// recording is on, every service action of the system library (start,
// stop, restart, reload, pause, resume) touches no process and no file,
// answers success and is kept, in order, for the caller that switched
// recording on. It is off unless a caller switches it on.
#pragma once

#include <string>
#include <vector>

namespace zevo::platform {

struct RecordedServiceAction {
  std::string action;   // "start", "stop", "restart", "reload", "pause", "resume"
  std::string service;  // the name the caller gave
};

// Starts recording with an empty record.
void StartRecordingServiceActions();

// Ends recording and hands back what was recorded, in the order of the calls.
std::vector<RecordedServiceAction> StopRecordingServiceActions();

}  // namespace zevo::platform
