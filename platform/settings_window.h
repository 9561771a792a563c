// The stretch in which a set holds the settings exclusively: it reads the
// current settings, compares the request with them and writes the changes.
// The module marks both ends; a host that records changes looks at the
// files there, under the same lock as the comparison, so that an edit made
// by hand just before a set's write is seen as the edit it is, and an edit
// made while the set then waits for its daemons is not taken for the set's.
#pragma once

#include <string>

extern "C" {
// The set now holds the settings and has written nothing yet.
void ZEVOSettingsWindowOpened(void);
// The set has written all it writes; the lock goes next.
void ZEVOSettingsWindowClosing(void);
}

namespace zevo::platform {

class SettingsWindowWatcher {
 public:
  virtual ~SettingsWindowWatcher() = default;
  virtual void Opened() = 0;
  // The system library replaced the file at `path` (as the appliance names
  // it) while the window was open.
  virtual void Wrote(const std::string& path) = 0;
  virtual void Closing() = 0;
};

// Makes `watcher` (null: none) the calling thread's, told of the windows of
// the sets that thread runs; returns the one it replaces.
SettingsWindowWatcher* WatchSettingsWindow(SettingsWindowWatcher* watcher);

}  // namespace zevo::platform
