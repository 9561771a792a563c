// The files that hold the basic settings, and Samba's section for them.
#pragma once

#include "platform/appliance_paths.h"

namespace smb {

using zevo::platform::paths::kSmbConf;
using zevo::platform::paths::kZevoInfo;
// The advanced options' file, where Samba's own op-lock switch is kept too.
inline constexpr const char* kSmbInfoConfFile = zevo::platform::paths::kSmbInfoConf;
inline constexpr char kGlobalSection[] = "global";

}  // namespace smb
