// The files that hold the basic settings, and Samba's section for them.
#pragma once

namespace smb {

inline constexpr char kSmbConf[] = "/etc/samba/smb.conf";
inline constexpr char kZevoInfo[] = "/etc/zevoinfo.conf";
// The advanced options' file, where Samba's own op-lock switch is kept too.
inline constexpr char kSmbInfoConfFile[] = "/etc/samba/smbinfo.conf";
inline constexpr char kGlobalSection[] = "global";

}  // namespace smb
