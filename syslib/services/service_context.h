// What an action of the service manager knows about its service: its
// files in the state folder, the tag its processes carry and its control
// file. Shared by the manager (service_manager.cpp) and the actions on our
// own processes (own_process_actions.h).
#pragma once

#include <string>

#include "syslib/services/service_control.h"

namespace zevo::syslib {

struct ServiceBackend;

struct Service {
  std::string name;
  std::string tagEntry;   // ZEVO_SERVICE=<device>:<inode>/<name>
  std::string stateFile;  // "enabled" or "disabled"
  std::string lockFile;
  std::string mainFile;   // pid and start time of the main process
  std::string membersFile;  // the members last found, one "PID STARTTIME" a line
  std::string intentFile;   // the action under way (service_intent.h)
  std::string pausedFile;   // a pause not yet resumed
  std::string owedFile;     // a start, stop, restart or reload that failed, still owed
  std::string runDir;       // where systemd shows that it runs
  ServiceControl control;
  // Who runs the daemon (service_backend.h): chosen when `control` loads,
  // null until then.
  const ServiceBackend* backend = nullptr;
};

// The test hook of SetServiceCheckpoint (service_manager.h): called where a
// kill leaves an action half done.
void Checkpoint(const char* point);

}  // namespace zevo::syslib
