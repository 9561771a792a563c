// The highest entry id the history has given, kept outside the database in
// the history's lock file beside it: a database removed (or put back from
// an older copy) would otherwise give its ids again from 1, and a page still
// showing an old entry could restore a different change under its id.
#pragma once

#include <cstdint>
#include <string>

namespace zevo::history {

// The floor kept in `lockPath`: 0 when the file is missing, empty or holds
// no number.
std::int64_t ReadIdFloor(const std::string& lockPath);

// Keeps `id` as the floor when it is above the one kept. False when the
// file cannot be written; the entry stays recorded all the same.
bool RaiseIdFloor(const std::string& lockPath, std::int64_t id);

}  // namespace zevo::history
