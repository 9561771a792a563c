// Entries as the history API shows them.
#pragma once

#include <json/value.h>

#include <vector>

#include "history/changed_keys.h"
#include "history/history_entry.h"
#include "history/restore_request.h"

namespace zevo::history {

// id, time, user, api, version, method, request, reply, restore_of (null
// when not a restore), changes: [{"key","before","after"}...] and files: the
// diffs of a change made outside the host ([] for every other entry).
Json::Value EntrySummary(const Entry& entry);

// The summary and the whole "before" and "after" documents.
Json::Value EntryWhole(const Entry& entry);

Json::Value ChangesJson(const std::vector<ChangedKey>& changes);
Json::Value NotRestoredJson(const std::vector<NotRestored>& notRestored);

}  // namespace zevo::history
