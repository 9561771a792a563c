// What the server does after each get, and for each status the page asks,
// to notice a change made outside it:
// a look at the status of the owned files (device, inode, size, times),
// and only when that moved, the comparison of RecordOutsideChange under the
// history's lock. So a get on unchanged files costs three stat calls more.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "platform/zevo_web_api.h"

namespace zevo::history {

class OutsideWatch {
 public:
  // After a get of `api` that answered, or before a status. Never waits: while another thread
  // looks, or a recorded call holds the history's lock (it looks itself
  // first), this get leaves the look to a later one. The id of the entry
  // recorded, 0 when none was. After a failure of the history (reported to
  // its fault log), the next looks wait 10 s.
  std::int64_t Look(const std::vector<ZEVO::APITableRow>& rows, const std::string& api,
                        const HistoryStore& store);

 private:
  std::mutex mutex_;
  std::string looked_;  // the files' status when last compared, "" before the first look
  std::optional<std::chrono::steady_clock::time_point> faultAt_;  // the history's last failure
};

}  // namespace zevo::history
