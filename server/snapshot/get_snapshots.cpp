/*
 * Keeps the serialized replies of successful gets, one slot per table row, and hands one out while
 * its read record still holds. CallAndKeep() fills a slot, Answer() reads it and Forget() empties
 * them all, using atomic shared_ptr operations instead of a mutex. A change counter lets a running
 * call notice that Forget() came meanwhile.
 */
#include "server/snapshot/get_snapshots.h"

#include <cstring>

#include "dispatch/reply_line.h"
#include "profiles/profile_list.h"

namespace zevo::server {
namespace {

constexpr char kGet[] = "get";

// Whether the API's get answers from the system library alone (what a read
// record sees) and, when it succeeds, does not depend on its parameters.
bool IsKeptApi(const char* api) {
  const profiles::Profile* profile = profiles::Find(api);
  return profile != nullptr && profile->keepsGet;
}

}  // namespace

// rows_ is a reference and slots match rows by index, so the table must outlive this object and
// keep its size and order.
GetSnapshots::GetSnapshots(const std::vector<ZEVO::APITableRow>& rows)
    : rows_(rows), slots_(rows.size()), kept_(rows.size()) {
  for (size_t i = 0; i < rows.size(); ++i) {
    // The null tests come first, so strcmp never gets a null and SlotOf() can compare the api of a
    // kept row unguarded.
    kept_[i] = rows[i].api != nullptr && rows[i].method != nullptr && IsKeptApi(rows[i].api) &&
               std::strcmp(rows[i].method, kGet) == 0;
  }
}

int GetSnapshots::SlotOf(const std::string& api, int version, const std::string& method) const {
  if (method != kGet) return -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (kept_[i] && rows_[i].version == version && api == rows_[i].api) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool GetSnapshots::Keeps(const std::string& api, int version, const std::string& method) const {
  return SlotOf(api, version, method) >= 0;
}

std::shared_ptr<const std::string> GetSnapshots::Answer(const std::string& api,
                                                        int version) const {
  const int slot = SlotOf(api, version, kGet);
  if (slot < 0) return nullptr;
  const std::shared_ptr<const Snapshot> snapshot = std::atomic_load(&slots_[slot]);
  if (snapshot == nullptr || !snapshot->record->StillHolds()) return nullptr;
  // Shares the snapshot's lifetime, so a swap meanwhile frees nothing in use.
  return std::shared_ptr<const std::string>(snapshot, &snapshot->line);
}

dispatch::CallResult GetSnapshots::CallAndKeep(const std::string& api, int version,
                                               const std::function<dispatch::CallResult()>& run) {
  const int slot = SlotOf(api, version, kGet);
  if (slot < 0) return run();
  // Taken before the run: if it is 7 here and 8 at the later check, the reply is returned but not
  // stored.
  const std::uint64_t changesBefore = changes_.load(std::memory_order_acquire);
  std::shared_ptr<const platform::ReadRecord> record;
  dispatch::CallResult result;
  {
    const std::unique_ptr<platform::ReadRecorder> recorder = platform::StartReadRecording();
    result = run();
    record = recorder->Take();
  }
  // The caller still gets a failed or unsound result; the slot is left as it was.
  if (!result.Succeeded() || !record->Sound()) return result;
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->line = dispatch::ReplyLine(result.reply);
  snapshot->record = std::move(record);
  // A change announced while the call ran may have been read half: not kept.
  if (changes_.load(std::memory_order_acquire) != changesBefore) return result;
  std::atomic_store(&slots_[slot], std::shared_ptr<const Snapshot>(std::move(snapshot)));
  return result;
}

void GetSnapshots::Forget() {
  // Raised before the slots are emptied, so a call that checks the count after its slot was
  // emptied sees the change and does not refill it.
  changes_.fetch_add(1, std::memory_order_acq_rel);
  for (std::shared_ptr<const Snapshot>& slot : slots_) {
    std::atomic_store(&slot, std::shared_ptr<const Snapshot>());
  }
}

}  // namespace zevo::server
