// Fixed paths of the appliance: the files and folders that the system
// library works on and that the host shows or checks. Under
// `zevo-api --root DIR` (and in the tests) they resolve inside DIR through a
// private mount namespace; the library itself always uses them as they are.
#pragma once

namespace zevo::platform::paths {

constexpr char kSmbConf[] = "/etc/samba/smb.conf";
// The advanced options' file, which smb.conf includes.
constexpr char kSmbInfoConf[] = "/etc/samba/smbinfo.conf";
constexpr char kZevoInfo[] = "/etc/zevoinfo.conf";
constexpr char kPasswd[] = "/etc/passwd";
constexpr char kShadow[] = "/etc/shadow";
// The password-file lock that lckpwdf(3) takes around changes of passwd and
// shadow.
constexpr char kPasswordLock[] = "/etc/.pwd.lock";

// One control file per service: NAME.cfg.
constexpr char kServiceControlDir[] = "/usr/zevo/etc/zevoservice.d";
// One state file per service: NAME, holding "enabled" or "disabled".
constexpr char kServiceStateDir[] = "/var/lib/zevo/service-state";
constexpr char kServiceLog[] = "/var/log/zevo/service.log";
constexpr char kEventLog[] = "/var/log/zevo/event.log";
// Where daemons keep their pid files; a service's pid file lies here or in
// its state folder.
constexpr char kRunDir[] = "/run";
// What the installed Samba answered about itself, kept for the next process
// while its tools stay the same files.
constexpr char kSambaFactsFile[] = "/var/cache/zevo/samba-facts";

}  // namespace zevo::platform::paths
