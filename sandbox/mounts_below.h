// The mounts that lie beneath a folder, as this process's mount namespace
// shows them (/proc/self/mountinfo).
#pragma once

#include <string>

namespace zevo::sandbox {

// The first mount point strictly beneath `folder` ("/run/lock" beneath
// "/run"), or "" when there is none or mountinfo cannot be read.
std::string FirstMountBelow(const std::string& folder);

}  // namespace zevo::sandbox
