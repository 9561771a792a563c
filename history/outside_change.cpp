#include "history/outside_change.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "history/known_files.h"
#include "preview/unified_diff.h"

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

}  // namespace

bool FinishPendingCall(Database& db, const Json::Value& settingsNow, std::string* error) {
  Entry entry;
  bool found = false;
  if (!db.ReadPending(&entry, &found, error)) return false;
  if (!found) return true;
  entry.reply = Json::Value(Json::objectValue);
  entry.reply["success"] = false;
  entry.reply["error"]["reason"] = kNotAnswered;
  if (entry.method != "set") return db.Append(&entry, error, nullptr, true);
  entry.after = settingsNow;
  KnownState now;
  return KnownNow(entry.api, settingsNow, &now, error) && db.Append(&entry, error, &now, true);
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

  Entry entry;
  entry.api = api;
  entry.method = kOutsideChange;
  entry.reply = Json::Value(Json::objectValue);
  entry.reply["success"] = true;
  entry.before = known.settings;
  entry.after = settingsNow;
  if (!Diffs(db, known, now, &entry.files, error)) return false;
  if (!db.Append(&entry, error, &now)) return false;
  ForgetUnrecordedWrite();
  ++gRecorded;
  *entryId = entry.id;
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
