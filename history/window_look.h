// What a recorded set does inside the module's settings window
// (platform/settings_window.h), where the set holds the settings alone:
// when the window opens, the look for a change made outside, so that an
// edit that landed since the call's first look is recorded before the set
// writes over it; when it closes, the files as the set's writes left them,
// which become the known state in place of what the files hold by the time
// the daemons have restarted (an edit meanwhile is the next look's to find).
// A file the set did not write keeps, in that state, the bytes the opening
// look left known, so that an edit of it during the set is found too.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "history/fault_log.h"
#include "history/history_database.h"
#include "platform/settings_window.h"

namespace zevo::history {

class WindowLook : public platform::SettingsWindowWatcher {
 public:
  // The calling thread's watcher while it lives. `db` null: records nothing,
  // only keeps the files at the close.
  WindowLook(Database* db, std::string api, Json::Value settingsBefore, FaultLog* faults);
  ~WindowLook() override;
  WindowLook(const WindowLook&) = delete;
  WindowLook& operator=(const WindowLook&) = delete;

  void Opened() override;
  void Wrote(const std::string& path) override;
  void Closing() override;

  // The files at the window's close; false when none closed (the set wrote
  // nothing, or the module marks no window) or they could not be read.
  bool Written(KnownState* files) const;
  // The entry of a change made outside that the opening recorded, else 0.
  std::int64_t outsideEntryId() const { return outsideEntryId_; }

 private:
  bool SetWrote(const std::string& file) const;

  Database* db_;
  std::string api_;
  Json::Value settingsBefore_;
  FaultLog* faults_;
  platform::SettingsWindowWatcher* previous_;
  std::int64_t outsideEntryId_ = 0;
  bool written_ = false;
  KnownState files_;
  bool knownAtOpening_ = false;
  KnownState known_;                  // the known state the opening look left
  std::vector<std::string> wrote_;    // the files the set replaced, as named

};

}  // namespace zevo::history
