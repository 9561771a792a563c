#include "history/window_look.h"

#include <utility>

#include "history/known_files.h"
#include "history/outside_change.h"

namespace zevo::history {
namespace {

// At most this many entries a window: an edit loop faster than a look does
// not keep the set waiting.
constexpr int kLooks = 3;

}  // namespace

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
  // Looked at again after each entry it records: an edit that landed while
  // that entry was written would otherwise be read by the set as its own.
  for (int look = 0; look < kLooks; ++look) {
    std::int64_t id = 0;
    std::string error;
    if (!RecordOutsideChange(*db_, api_, settingsBefore_, &id, &error)) {
      faults_->Report(error);
      return;
    }
    if (id == 0) break;  // the files are the known state
    outsideEntryId_ = id;
  }
  bool any = false;
  std::string error;
  knownAtOpening_ = db_->ReadKnown(&known_, &any, &error) && any;
}

void WindowLook::Wrote(const std::string& path) { wrote_.push_back(path); }

// Whether the set replaced `file`, or a file beside it named after it (its
// temporary, which the module renames over it).
bool WindowLook::SetWrote(const std::string& file) const {
  for (const std::string& path : wrote_) {
    if (path == file || path.rfind(file + ".", 0) == 0) return true;
  }
  return false;
}

void WindowLook::Closing() {
  std::string ignored;  // unreadable files: the call falls back to a read after it
  written_ = ReadOwnedFiles(api_, &files_, &ignored);
  if (!written_ || !knownAtOpening_) return;
  for (KnownState::File& file : files_.files) {
    if (SetWrote(file.path)) continue;
    for (const KnownState::File& known : known_.files) {
      if (known.path == file.path) file = known;
    }
  }
}

bool WindowLook::Written(KnownState* files) const {
  if (!written_) return false;
  *files = files_;
  return true;
}

}  // namespace zevo::history
