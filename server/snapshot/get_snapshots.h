// Gets answered from memory: the reply line of each version's get, kept
// with the read record of the call that made it (platform/read_record.h)
// and shared immutably, swapped atomically. A kept reply is
// given only while every file that call read, and every service state, is
// as it was then, checked with one stat each; so a reader never sees half of
// a set (a set changes files, and a get that finds any of them changed goes
// to the module), and never an answer older than a write that completed
// before it asked. A reply that is missing, failed, or whose record is
// doubtful (a status in the racy window, a call the record cannot vouch
// for, a fault armed) is never kept, and the get goes to the module.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "platform/read_record.h"
#include "platform/zevo_web_api.h"

namespace zevo::server {

class GetSnapshots {
 public:
  explicit GetSnapshots(const std::vector<ZEVO::APITableRow>& rows);
  GetSnapshots(const GetSnapshots&) = delete;
  GetSnapshots& operator=(const GetSnapshots&) = delete;

  // Whether `api` `version` `method` is a get that may be kept.
  bool Keeps(const std::string& api, int version, const std::string& method) const;

  // The kept reply line of that get while it still holds; null otherwise.
  // Never blocks: a few stats, no lock.
  std::shared_ptr<const std::string> Answer(const std::string& api, int version) const;

  // Runs the get (`run`: the call step), recording what it reads, and keeps
  // its reply when it succeeded, its record is sound and no change was
  // announced meanwhile.
  dispatch::CallResult CallAndKeep(const std::string& api, int version,
                                   const std::function<dispatch::CallResult()>& run);

  // After a call that changes the appliance: every kept reply goes (the
  // read records would refuse them anyway; this frees them at once).
  void Forget();

 private:
  struct Snapshot {
    std::string line;
    std::shared_ptr<const platform::ReadRecord> record;
  };
  // The slot of that get's row, -1 when it is not kept.
  int SlotOf(const std::string& api, int version, const std::string& method) const;

  const std::vector<ZEVO::APITableRow>& rows_;
  // One per row of the table; null for rows that are not kept gets.
  std::vector<std::shared_ptr<const Snapshot>> slots_;
  std::vector<bool> kept_;
  std::atomic<std::uint64_t> changes_{0};
};

}  // namespace zevo::server
