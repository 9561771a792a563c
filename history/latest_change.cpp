#include "history/latest_change.h"

#include <memory>
#include <string>
#include <vector>

#include "history/history_database.h"

namespace zevo::history {
namespace {

// Enough to pass over a run of cache cleanings and unchanged sets; a page
// that finds none falls back on its own comparison at the next save.
constexpr int kEntriesLooked = 20;

bool ChangedSettings(const Entry& entry) {
  if (entry.method == kOutsideChange) return true;
  return entry.method == "set" && !entry.before.isNull() && !entry.after.isNull() &&
         entry.before != entry.after;
}

}  // namespace

Json::Value LatestSettingsChange(const HistoryStore& store) {
  std::string error;
  const std::unique_ptr<Database> database = Database::OpenForReading(store.databasePath, &error);
  std::vector<Entry> entries;
  if (database == nullptr || !database->List(kEntriesLooked, 0, &entries, &error)) {
    return Json::Value();
  }
  for (const Entry& entry : entries) {
    if (!ChangedSettings(entry)) continue;
    Json::Value change(Json::objectValue);
    change["entry"] = static_cast<Json::Int64>(entry.id);
    change["time"] = entry.time;
    change["user"] = entry.user;
    change["method"] = entry.method;
    return change;
  }
  return Json::Value();
}

}  // namespace zevo::history
