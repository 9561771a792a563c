// Changes of the module's files made outside the host (by hand, by another
// program, by a backup put back): found by comparing the files with the
// state the last recorded change left (Database::ReadKnown), and recorded
// once as an entry of their own with each file's diff, made by the same
// diff as a preview's. The host's own changes replace the known state in
// the transaction of their entry, so they never look like one.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "history/history_database.h"
#include "history/history_store.h"

namespace zevo::history {

// The reason in the reply of a call whose entry its process never wrote.
constexpr char kNotAnswered[] = "not answered";

// Under the history's lock, with its database open: finishes the entry of a
// call left pending (Database::WritePending), whose process ended before it
// wrote it, as not answered, with the settings and files now as its after
// (they are that call's own change). Every look does this first.
bool FinishPendingCall(Database& db, const Json::Value& settingsNow, std::string* error);

// Under the history's lock, with its database open: when the owned files
// differ from the known state, appends an entry of kOutsideChange for
// `api` (before: the known settings, after: `settingsNow`, files: the diffs)
// and makes the files now the known state, in one transaction; `*entryId`
// is then its id, else 0. A database without a known state yet takes the
// files now as known and records nothing. False with `*error` when the
// files or the database cannot be read or written.
bool RecordOutsideChange(Database& db, const std::string& api, const Json::Value& settingsNow,
                         std::int64_t* entryId, std::string* error);

// The files of `api` now and `settings`, as the known state after a change
// of the host's own (for Database::Append). False with `*error` when a file
// cannot be read.
bool KnownNow(const std::string& api, const Json::Value& settings, KnownState* known,
              std::string* error);

// A set of this process that could not be recorded (the history was
// locked or broken) left the files as `files` are: the next look takes
// them as known instead of recording them as a change made outside.
void NoteUnrecordedWrite(const KnownState& files);
// The known state holds the files again: the note is no longer needed.
void ForgetUnrecordedWrite();

// {"entry":ID,"time":"..."} of the newest change made outside the host when
// no set was recorded after it; null when there is none, or the history
// cannot tell (its fault is the history API's to report).
Json::Value PendingOutsideChange(const HistoryStore& store);

// How many changes made outside this process has recorded since it started.
std::uint64_t OutsideChangesRecorded();

}  // namespace zevo::history
