// The recording of the calls that change the appliance in its history: the
// recorder that the call step (dispatch/call_step.h) runs such a call
// through. The call itself never depends on the history: when the lock or
// the database fails, the call runs all the same and the fault is logged
// once.
//
// The entry is committed after the module answered and before the caller
// is given the answer, so every call whose reply anyone saw has its entry,
// even when the process is killed right after.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "dispatch/call_step.h"
#include "history/history_database.h"
#include "history/history_lock.h"
#include "history/history_store.h"

namespace zevo::history {

struct RecordedResult {
  dispatch::CallResult call;
  std::int64_t entryId = 0;   // the new entry, 0 when none was written
  std::int64_t outsideEntryId = 0;  // a change made outside, recorded before the call
  std::string historyError;   // why no entry was written ("" when one was)
};

// One recorded call: takes the lock and opens the database when made,
// releases both when destroyed.
class RecordedCall {
 public:
  RecordedCall(const std::vector<ZEVO::APITableRow>& rows, std::string api,
               const HistoryStore& store);

  // Null with `*error` set when calls cannot be recorded now.
  Database* database(std::string* error);

  // The current version's settings document as it is now, under the lock; null when
  // the API has no get or it failed. Read once, before Run.
  const Json::Value& SettingsBefore();
  // The same of the API whose files the known state holds (KnownStateApi):
  // SettingsBefore for a call of that API.
  const Json::Value& KnownSettingsBefore();

  // Runs the call, which changes the appliance, reads the settings after it
  // (set only) and writes the entry of `user` calling from `client` (raw:
  // bounded and escaped here). `restoreOf` marks a restore. The call is
  // kept as pending before it runs, so that a kill before its entry leaves
  // the next look to finish that entry (as not answered).
  RecordedResult Run(int version, const std::string& method, const Json::Value& params,
                     const std::string& user, const std::string& client,
                     std::int64_t restoreOf = 0);

 private:
  const std::vector<ZEVO::APITableRow>& rows_;
  std::string api_;
  std::string stateApi_;  // the API of the known state (known_files.h)
  FaultLog* faults_;
  std::string error_;  // why the history cannot record now
  std::unique_ptr<HistoryLock> lock_;
  std::unique_ptr<Database> database_;
  bool beforeRead_ = false;
  Json::Value before_;
  bool stateBeforeRead_ = false;
  Json::Value stateBefore_;
};

// Runs `request`, a call that changes the appliance, as a RecordedCall on
// `store`.
dispatch::CallResult RecordCall(const std::vector<ZEVO::APITableRow>& rows,
                                const dispatch::CallRequest& request, const HistoryStore& store);

// The call step's recorder on `store` (which must outlive it).
dispatch::Recorder Recorder(const HistoryStore& store);

// The settings of `api` as the read of its current version through the
// table answers them (its profile's read method, else get; null when it
// fails).
Json::Value SettingsFromGetCall(const std::vector<ZEVO::APITableRow>& rows,
                                const std::string& api);

// The part of `settings` of `api` that a call with `params` may change: what
// its entry keeps before and after (by its profile; all of them when it
// names no part).
Json::Value TouchedSettings(const std::string& api, const Json::Value& settings,
                            const Json::Value& params);

}  // namespace zevo::history
