#include "history/outside_watch.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "history/history_lock.h"
#include "history/known_files.h"
#include "history/outside_change.h"
#include "history/recorded_call.h"

namespace zevo::history {
namespace {

// A status whose change time lies within this of the look is not trusted:
// the kernel stamps times from a coarse clock, so a write in the same tick
// as the look could leave the status as it was.
constexpr std::int64_t kRacyNanoseconds = 100 * 1000 * 1000;
// After the history failed, the files are compared again no sooner than
// this, so that a broken database costs no open on every get.
constexpr std::chrono::seconds kRetryAfterFault{10};

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The status of the files `api` owns as text; "" when it is too fresh to
// stand for their bytes.
std::string StatusKey(const std::string& api) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::string key;
  for (const std::string& path : OwnedFiles(api)) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      key += "-" + std::to_string(errno) + ";";
      continue;
    }
    if (Nanoseconds(now) - Nanoseconds(info.st_ctim) < kRacyNanoseconds) return "";
    key += std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_size) + ":" + std::to_string(Nanoseconds(info.st_mtim)) + ":" +
           std::to_string(Nanoseconds(info.st_ctim)) + ";";
  }
  return key;
}

}  // namespace

std::int64_t OutsideWatch::Look(const std::vector<ZEVO::APITableRow>& rows,
                                    const std::string& api, const HistoryStore& store) {
  const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  const std::string key = StatusKey(api);
  if (!key.empty() && key == looked_) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (faultAt_ && now - *faultAt_ < kRetryAfterFault) return 0;

  std::string error;
  HistoryLock historyLock(LockPathOf(store.databasePath), 0, &error);
  if (!historyLock.Held()) return 0;
  std::unique_ptr<Database> database = Database::Open(store.databasePath, &error);
  std::int64_t entryId = 0;
  const Json::Value settings = SettingsFromGetCall(rows, api);
  if (database == nullptr || !FinishPendingCall(*database, settings, &error) ||
      !RecordOutsideChange(*database, api, settings, &entryId, &error)) {
    store.faults->Report(error);
    faultAt_ = now;
    return 0;
  }
  faultAt_.reset();
  looked_ = key;
  return entryId;
}

}  // namespace zevo::history
