// The settings window's watcher, one a thread: a set runs on its caller's
// thread, and the server runs many calls at once on other threads.
#include "platform/settings_window.h"

namespace {

thread_local zevo::platform::SettingsWindowWatcher* tWatcher = nullptr;

}  // namespace

namespace zevo::platform {

SettingsWindowWatcher* WatchSettingsWindow(SettingsWindowWatcher* watcher) {
  SettingsWindowWatcher* before = tWatcher;
  tWatcher = watcher;
  return before;
}

}  // namespace zevo::platform

extern "C" void ZEVOSettingsWindowOpened(void) {
  if (tWatcher != nullptr) tWatcher->Opened();
}

extern "C" void ZEVOSettingsWindowClosing(void) {
  if (tWatcher != nullptr) tWatcher->Closing();
}
