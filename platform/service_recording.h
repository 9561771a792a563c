// Recording instead of acting, for the host's preview of a call: while
// recording is on, every service action of the system library (start,
// stop, restart, reload, pause, resume, and the close of a share's
// connections) touches no process and no file,
// answers success and is kept, in order, for the caller that switched
// recording on. It is off unless a caller switches it on.
#pragma once

#include <string>
#include <vector>

namespace zevo::platform {

struct RecordedServiceAction {
  // "start", "stop", "restart", "reload", "pause", "resume", or "close-share"
  // (the connections to one share closed: ZEVOSambaCloseShare)
  std::string action;
  std::string service;  // the name the caller gave
  std::string share;    // close-share: the share; "" otherwise
};

// Starts recording with an empty record.
void StartRecordingServiceActions();

// Ends recording and hands back what was recorded, in the order of the calls.
std::vector<RecordedServiceAction> StopRecordingServiceActions();

}  // namespace zevo::platform
