// The SMB settings API: Samba's global settings, its three daemons and the
// guest account (module/, settings/, advanced/, cache/).
#pragma once

#include "profiles/profile.h"

namespace zevo::profiles::smb {

inline constexpr char kSmbApi[] = "ZEVO.Core.FileServ.SMB";

// Samba's daemons as the platform names them, the file service (smbd) first.
inline constexpr const char* kSmbDaemons[] = {"samba", "nmbd", "winbindd"};

extern const describe::ApiKeys kSmbKeys;  // smb_keys.cpp
extern const LogLine kSmbLogLines[];      // smb_log_lines.cpp
// Samba's testparm on the files a call leaves; the shared folders' profile
// judges its changes by it too.
extern const ConfigCheck kTestparm;
extern const Profile kSmbProfile;

}  // namespace zevo::profiles::smb
