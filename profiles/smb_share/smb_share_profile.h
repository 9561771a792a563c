// The shared-folders API: the share sections of Samba's smb.conf
// (shares/), served by its own module.
#pragma once

#include "profiles/profile.h"

namespace zevo::profiles::smb_share {

inline constexpr char kSmbShareApi[] = "ZEVO.Core.FileServ.SMBShare";

extern const describe::ApiKeys kSmbShareKeys;  // smb_share_keys.cpp
extern const LogLine kSmbShareLogLines[];      // smb_share_log_lines.cpp
extern const Profile kSmbShareProfile;

}  // namespace zevo::profiles::smb_share
