// The preview's throw-away mount namespace: every folder a call may write is
// covered by an overlay whose lower layer is the folder as it was and whose
// upper layer lies on a fresh tmpfs that no path names. Every write of the
// call lands on the tmpfs, which goes with the process; nothing the
// namespace was entered from, the machine or an appliance tree, changes.
#pragma once

#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zevo::preview {

// One overlaid folder.
struct OverlaidFolder {
  std::string mountPoint;  // as the appliance sees it: "/etc/samba"
  base::UniqueFd originalFd;  // the folder as it was before the overlay (O_PATH)
  base::UniqueFd upperFd;     // the overlay's upper layer: every change made through it
};

class ThrowAwayMounts {
 public:
  ThrowAwayMounts() = default;
  ThrowAwayMounts(const ThrowAwayMounts&) = delete;
  ThrowAwayMounts& operator=(const ThrowAwayMounts&) = delete;

  // Moves the process into a mount namespace of its own (inside the
  // sandbox's when one is mounted) and mounts the overlays. Call it before
  // starting threads. On failure `*error` says why; the namespace may then
  // be half set up and the process must not run the call.
  bool Enter(std::string* error);

  // The overlaid folders, outer ones before the folders inside them.
  const std::vector<OverlaidFolder>& Folders() const { return folders_; }

 private:
  base::UniqueFd tmpfsFd_;
  std::vector<OverlaidFolder> folders_;
};

}  // namespace zevo::preview
