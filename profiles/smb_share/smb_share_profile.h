// The shared-folders API: the share sections of Samba's smb.conf
// (shares/), served by its own module.
#pragma once

#include "profiles/profile.h"

namespace zevo::profiles::smb_share {

inline constexpr char kSmbShareApi[] = "ZEVO.Core.FileServ.SMBShare";

extern const describe::ApiKeys kSmbShareKeys;  // smb_share_keys.cpp
extern const LogLine kSmbShareLogLines[];      // smb_share_log_lines.cpp
extern const Profile kSmbShareProfile;

// smb_share_restore.cpp: the history's view of the shares, each keyed by
// its name as `list` gives it, and the way back to an entry's before.
Json::Value SharesFromList(const Json::Value& data);
Json::Value ShareTouchedBy(const Json::Value& shares, const Json::Value& params);
RestoreStep PlanShareRestore(const RestoreCase& restore, const Json::Value& entryRequest,
                             const Json::Value& current);

}  // namespace zevo::profiles::smb_share
