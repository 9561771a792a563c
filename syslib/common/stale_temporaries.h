// Temporary files that a killed writer left behind. ReplaceFileAtomically
// writes ".NAME.XXXXXX" beside NAME; a writer killed before its rename leaves
// that file for good. The next successful replacement of NAME removes those
// that are older than a minute: a live writer touches its own file while it
// writes and renames it within moments, so it is never one of them.
#pragma once

#include <string>

namespace zevo::syslib {

// How old a temporary file must be, by its modification time, to be taken
// for a dead writer's.
constexpr int kStaleTemporarySeconds = 60;

// True for a name that mkstemp made from ".BASE.XXXXXX".
bool IsTemporaryNameOf(const std::string& name, const std::string& base);

// Removes from `folder` the regular files named as temporaries of `base`
// whose last change is older than kStaleTemporarySeconds. Links, folders and
// anything else are left alone. Best effort: records no error.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base);

}  // namespace zevo::syslib
