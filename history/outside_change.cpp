#include "history/outside_change.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "history/known_files.h"
#include "preview/unified_diff.h"
#include "profiles/profile_list.h"

namespace zevo::history {
namespace {

std::atomic<std::uint64_t> gRecorded{0};

std::mutex gUnrecordedMutex;
std::optional<KnownState> gUnrecorded;  // the files as this process's unrecorded set left them

// Whether the files of `now` are those an unrecorded set of ours left.
bool OwnUnrecordedWrite(const KnownState& now) {
  const std::lock_guard<std::mutex> lock(gUnrecordedMutex);
  return gUnrecorded.has_value() && SameFiles(*gUnrecorded, now);
}



KnownState::File* FindFile(KnownState& state, const std::string& path) {
  for (KnownState::File& file : state.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// [{"path","diff"}] for each owned file whose bytes differ from `known`;
// the known bytes are read from `db` for those files alone.
bool Diffs(Database& db, KnownState& known, const KnownState& now, Json::Value* files,
           std::string* error) {
  *files = Json::Value(Json::arrayValue);
  for (const KnownState::File& file : now.files) {
    KnownState::File* before = FindFile(known, file.path);
    if (before != nullptr && before->present == file.present && before->hash == file.hash) {
      continue;
    }
    if (before != nullptr && !db.LoadKnownContent(before, error)) return false;
    preview::FileChange change;
    change.path = file.path;
    change.existedBefore = before != nullptr && before->present;
    change.before = before == nullptr ? "" : before->content;
    change.existsAfter = file.present;
    change.after = file.content;
    if (change.existedBefore == change.existsAfter && change.before == change.after) continue;
    std::string diff;
    if (!preview::UnifiedDiff(change, &diff, error)) return false;
    Json::Value item(Json::objectValue);
    item["path"] = file.path;
    item["diff"] = diff;
    files->append(item);
  }
  return true;
}

// The members of `before` and `after` that differ, each side's own
// (absent: not there then).
void ChangedMembers(const Json::Value& before, const Json::Value& after, Json::Value* was,
                    Json::Value* is) {
  *was = Json::Value(Json::objectValue);
  *is = Json::Value(Json::objectValue);
  for (const std::string& key : before.getMemberNames()) {
    if (!after.isMember(key) || after[key] != before[key]) (*was)[key] = before[key];
  }
  for (const std::string& key : after.getMemberNames()) {
    if (!before.isMember(key) || after[key] != before[key]) (*is)[key] = after[key];
  }
}

Entry OutsideEntry(const std::string& api, Json::Value before, Json::Value after,
                   const Json::Value& files) {
  Entry entry;
  entry.api = api;
  entry.method = kOutsideChange;
  entry.reply = Json::Value(Json::objectValue);
  entry.reply["success"] = true;
  entry.before = std::move(before);
  entry.after = std::move(after);
  entry.files = files;
  return entry;
}

// The changes of the APIs whose settings live in `owner`'s files (the
// shares in smb.conf), one entry each, from the files' bytes (the known
// ones already loaded by Diffs). `*ownerChanged` tells whether anything
// else changed: another file, or the rest of a shared one.
std::vector<Entry> SharedFileChanges(const KnownState& known, const KnownState& now,
                                     const Json::Value& files, bool* ownerChanged) {
  std::vector<Entry> entries;
  std::vector<std::string> viewed;  // the changed files whose rest is unchanged
  for (const profiles::Profile* const* profile = profiles::AllProfiles(); *profile != nullptr;
       ++profile) {
    const profiles::SharedFileView* view = (*profile)->sharedFile;
    if (view == nullptr) continue;
    const KnownState::File* was = nullptr;
    const KnownState::File* is = nullptr;
    for (const KnownState::File& file : known.files) {
      if (file.path == view->file) was = &file;
    }
    for (const KnownState::File& file : now.files) {
      if (file.path == view->file) is = &file;
    }
    if (was == nullptr || is == nullptr || !was->contentLoaded || was->hash == is->hash) continue;
    Json::Value before;
    Json::Value after;
    ChangedMembers(view->settingsOfText(was->content), view->settingsOfText(is->content), &before,
                   &after);
    if (!before.empty() || !after.empty()) {
      entries.push_back(OutsideEntry((*profile)->api, std::move(before), std::move(after), files));
    }
    if (view->restOfText(was->content) == view->restOfText(is->content)) {
      viewed.push_back(view->file);
    }
  }
  // Nothing of another API changed: the whole change is the owner's, as
  // ever (a comment edited, a line moved).
  *ownerChanged = entries.empty();
  for (const Json::Value& file : files) {
    bool inView = false;
    for (const std::string& path : viewed) inView = inView || file["path"].asString() == path;
    if (!inView) *ownerChanged = true;
  }
  return entries;
}

// The settings after a call of an API whose settings live in another's
// files, read from those files' bytes in `files` (null: they cannot be).
Json::Value SettingsInFiles(const Entry& entry, const KnownState& files) {
  const profiles::Profile* profile = profiles::Find(entry.api);
  if (profile == nullptr || profile->sharedFile == nullptr) return Json::Value();
  for (const KnownState::File& file : files.files) {
    if (file.path != profile->sharedFile->file) continue;
    const Json::Value settings = profile->sharedFile->settingsOfText(file.content);
    return profile->settings.touchedBy == nullptr
               ? settings
               : profile->settings.touchedBy(settings, entry.request);
  }
  return Json::Value();
}

}  // namespace

bool FinishPendingCall(Database& db, const Json::Value& settingsNow, std::string* error) {
  Entry entry;
  bool found = false;
  if (!db.ReadPending(&entry, &found, error)) return false;
  if (!found) return true;
  entry.reply = Json::Value(Json::objectValue);
  entry.reply["success"] = false;
  entry.reply["error"]["reason"] = kNotAnswered;
  if (entry.method != "set" && entry.method != "remove") {
    return db.Append(&entry, error, nullptr, true);
  }
  // The files are those of the known state's API (the SMB settings' for a
  // shares call), and `settingsNow` its settings.
  const std::string stateApi = KnownStateApi(entry.api);
  KnownState now;
  if (!KnownNow(stateApi, settingsNow, &now, error)) return false;
  entry.after = stateApi == entry.api ? settingsNow : SettingsInFiles(entry, now);
  return db.Append(&entry, error, &now, true);
}

bool KnownNow(const std::string& api, const Json::Value& settings, KnownState* known,
              std::string* error) {
  if (!ReadOwnedFiles(api, known, error)) return false;
  known->settings = settings;
  return true;
}

bool RecordOutsideChange(Database& db, const std::string& api, const Json::Value& settingsNow,
                         std::int64_t* entryId, std::string* error) {
  *entryId = 0;
  KnownState known;
  bool any = false;
  KnownState now;
  if (!db.ReadKnown(&known, &any, error) || !KnownNow(api, settingsNow, &now, error)) return false;
  if (!any) return db.WriteKnown(now, error);
  if (SameFiles(known, now)) return true;
  if (OwnUnrecordedWrite(now)) {
    if (!db.WriteKnown(now, error)) return false;
    ForgetUnrecordedWrite();
    return true;
  }

  Json::Value files;
  if (!Diffs(db, known, now, &files, error)) return false;
  // A share section edited by hand is a change of the shares, [global] one
  // of the SMB settings: each recorded under its own API, the last entry
  // taking the files now as known.
  bool ownerChanged = true;
  std::vector<Entry> entries = SharedFileChanges(known, now, files, &ownerChanged);
  if (ownerChanged) entries.push_back(OutsideEntry(api, known.settings, settingsNow, files));
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!db.Append(&entries[i], error, i + 1 == entries.size() ? &now : nullptr)) return false;
    ++gRecorded;
    *entryId = entries[i].id;
  }
  ForgetUnrecordedWrite();
  return true;
}

void NoteUnrecordedWrite(const KnownState& files) {
  const std::lock_guard<std::mutex> lock(gUnrecordedMutex);
  gUnrecorded = files;
}

void ForgetUnrecordedWrite() {
  const std::lock_guard<std::mutex> lock(gUnrecordedMutex);
  gUnrecorded.reset();
}

Json::Value PendingOutsideChange(const HistoryStore& store) {
  std::string error;
  const std::unique_ptr<Database> database = Database::OpenForReading(store.databasePath, &error);
  Entry entry;
  bool found = false;
  if (database == nullptr || !database->PendingOutsideChange(&entry, &found, &error) || !found) {
    return Json::Value();
  }
  Json::Value change(Json::objectValue);
  change["entry"] = static_cast<Json::Int64>(entry.id);
  change["time"] = entry.time;
  return change;
}

std::uint64_t OutsideChangesRecorded() { return gRecorded.load(); }

}  // namespace zevo::history
