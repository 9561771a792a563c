// What the shares module's log lines mean to a person
// (shares/module/share_log.h holds their numbers).
#include "profiles/smb_share/smb_share_profile.h"
#include "shares/module/share_log.h"

namespace zevo::profiles::smb_share {

namespace line = ::shares::line;

const LogLine kSmbShareLogLines[] = {
    // number, what failed, request line, keys refused together, key locked
    // The line itself names the field and why.
    {line::kRefused, "a field of the share was refused", false, nullptr, nullptr},
    {line::kRequest, nullptr, true, nullptr, nullptr},
    {line::kNoErrorSetup, "the call failed without saying why", false, nullptr, nullptr},
    {line::kInterrupted, "the call was cut short by an internal error", false, nullptr, nullptr},
    {line::kLockSettings, "another change was being saved at the same time", false, nullptr,
     nullptr},
    {line::kReadSmbConf, "reading Samba's configuration (smb.conf) failed", false, nullptr,
     nullptr},
    {line::kWriteSmbConf, "writing Samba's configuration (smb.conf) failed", false, nullptr,
     nullptr},
    {line::kServiceCannotAct,
     "the file service (smbd) cannot be acted on now (its systemd unit is masked, or there is "
     "no room to record the action)",
     false, nullptr, nullptr},
    {line::kReloadSamba, "reloading the file service (smbd) failed", false, nullptr, nullptr},
    {line::kCloseShare, "closing the connections to the removed share failed", false, nullptr,
     nullptr},
    {0, nullptr, false, nullptr, nullptr},
};

}  // namespace zevo::profiles::smb_share
