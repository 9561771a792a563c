// The settings window's watcher, one a thread: a set runs on its caller's
// thread, and the server runs many calls at once on other threads.
#include "platform/settings_window.h"

#include "syslib/common/window_writes.h"

namespace {

thread_local zevo::platform::SettingsWindowWatcher* tWatcher = nullptr;
thread_local bool tOpen = false;

}  // namespace

namespace zevo::syslib {

void NoteWindowWrite(const std::string& path) {
  if (tOpen && tWatcher != nullptr) tWatcher->Wrote(path);
}

}  // namespace zevo::syslib

namespace zevo::platform {

SettingsWindowWatcher* WatchSettingsWindow(SettingsWindowWatcher* watcher) {
  SettingsWindowWatcher* before = tWatcher;
  tWatcher = watcher;
  return before;
}

}  // namespace zevo::platform

extern "C" void ZEVOSettingsWindowOpened(void) {
  if (tWatcher != nullptr) tWatcher->Opened();
  tOpen = true;  // the watcher's own looks are no writes of the set
}

extern "C" void ZEVOSettingsWindowClosing(void) {
  tOpen = false;
  if (tWatcher != nullptr) tWatcher->Closing();
}
