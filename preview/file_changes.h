// What a call changed in the files: read from the upper layers of the
// preview's overlays (throwaway_mounts.h), which hold every file the call
// created, wrote or removed, and compared byte for byte with the files as
// they were.
#pragma once

#include <string>
#include <vector>

#include "preview/throwaway_mounts.h"

namespace zevo::preview {

// One file whose bytes differ. A symbolic link's bytes are its target. A
// missing file counts as empty, so a lock file that a call creates empty is
// no change.
struct FileChange {
  std::string path;  // as the appliance sees it
  bool existedBefore = false;
  bool existsAfter = false;
  std::string before;  // the bytes before ("" when it did not exist)
  std::string after;   // the bytes now ("" when it no longer exists)
};

// Every changed file under `folders`, sorted by path. False, with `*error`
// saying why, when a layer or an original could not be read.
bool CollectFileChanges(const std::vector<OverlaidFolder>& folders,
                        std::vector<FileChange>* changes, std::string* error);

}  // namespace zevo::preview
