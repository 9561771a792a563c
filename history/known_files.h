// The files of an API (its profile's) that a change made outside the host
// is looked for in, and reading them as they are now.
#pragma once

#include <string>
#include <vector>

#include "history/history_database.h"

namespace zevo::history {

// A file as the known state holds it, its hash and chunks made from
// `content` (a missing file has neither).
KnownState::File KnownFile(std::string path, bool present, std::string content);

// The API whose files and settings the history's one known state holds for
// the calls of `api`: `api` itself when its profile owns files (or no
// profile owns any), else the first profile that owns some. So a call of
// the shared folders, which writes the SMB settings' smb.conf, keeps the
// known state of the SMB settings whole instead of leaving its own change
// to be found as made outside.
std::string KnownStateApi(const std::string& api);

// The files `api` owns, by its profile; none for an API without one.
std::vector<std::string> OwnedFiles(const std::string& api);

// The bytes of the files `api` owns now (`settings` left null). False with
// `*error` when one exists but cannot be read.
bool ReadOwnedFiles(const std::string& api, KnownState* now, std::string* error);

// Whether the files of `a` and `b` hold the same bytes (by their hashes).
bool SameFiles(const KnownState& a, const KnownState& b);

}  // namespace zevo::history
