#include "history/window_look.h"

#include <utility>

#include "history/known_files.h"
#include "history/outside_change.h"

namespace zevo::history {

WindowLook::WindowLook(Database* db, std::string api, Json::Value settingsBefore,
                       FaultLog* faults)
    : db_(db),
      api_(std::move(api)),
      settingsBefore_(std::move(settingsBefore)),
      faults_(faults),
      previous_(platform::WatchSettingsWindow(this)) {}

WindowLook::~WindowLook() { (void)platform::WatchSettingsWindow(previous_); }

void WindowLook::Opened() {
  if (db_ == nullptr) return;
  // The settings are those of the call's first look: they cannot be read
  // again while the set holds them, and the diff shows what the edit did.
  std::int64_t id = 0;
  std::string error;
  if (!RecordOutsideChange(*db_, api_, settingsBefore_, &id, &error)) faults_->Report(error);
  if (id > 0) outsideEntryId_ = id;
}

void WindowLook::Closing() {
  std::string ignored;  // unreadable files: the call falls back to a read after it
  written_ = ReadOwnedFiles(&files_, &ignored);
}

bool WindowLook::Written(KnownState* files) const {
  if (!written_) return false;
  *files = files_;
  return true;
}

}  // namespace zevo::history
