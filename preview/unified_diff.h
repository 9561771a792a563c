// A unified diff (`diff -u`) of one file's change, made by Debian's diff.
#pragma once

#include <string>

#include "preview/file_changes.h"

namespace zevo::preview {

// The diff of `change`, labelled with its appliance path (/dev/null for the
// side where the file does not exist). False, with `*error` saying why, when
// diff could not be run or reported trouble.
bool UnifiedDiff(const FileChange& change, std::string* diff, std::string* error);

}  // namespace zevo::preview
