// What the module's log lines mean to a person (common/log_lines.h holds
// their numbers). The page shows these words beside the lines, and never
// reads the lines itself.
#include "common/log_lines.h"
#include "profiles/smb/smb_profile.h"

namespace zevo::profiles::smb {
namespace {

namespace line = ::smb::line;

constexpr const char* kWorkgroup[] = {"workgroup", nullptr};
constexpr const char* kProtocolRange[] = {"smb_min_protocol", "smb_max_protocol", nullptr};

constexpr char kAnotherSave[] = "another change was being saved at the same time";
constexpr char kWriteVersions[] = "writing the SMB versions failed";

}  // namespace

const LogLine kSmbLogLines[] = {
    // number, what failed, request line, keys refused together, key locked
    {line::kGetRequest, nullptr, true, nullptr, nullptr},
    {line::kSetRequest, nullptr, true, nullptr, nullptr},
    {line::kWorkgroupEmpty, nullptr, false, kWorkgroup, nullptr},
    {line::kEmptyProtocolRange, nullptr, false, kProtocolRange, nullptr},
    {line::kTakeSetLock, kAnotherSave, false, nullptr, nullptr},
    {line::kLockSettingsForSet, kAnotherSave, false, nullptr, nullptr},
    {line::kCallGetData, "reading the current settings failed", false, nullptr, nullptr},
    {line::kServiceCannotAct,
     "a Samba service it would restart cannot be acted on now (its systemd unit is masked, or "
     "there is no room to record the action)",
     false, nullptr, nullptr},
    {line::kJoinedDomain, "the workgroup cannot change while the appliance is joined to a domain",
     false, nullptr, "workgroup"},
    {line::kSetWorkgroup, "writing the workgroup failed", false, nullptr, nullptr},
    {line::kSetWins, "writing the WINS server failed", false, nullptr, nullptr},
    {line::kSetMaxProtocolV1, kWriteVersions, false, nullptr, nullptr},
    {line::kSetMaxProtocolV2, kWriteVersions, false, nullptr, nullptr},
    {line::kSetMaxProtocolV3, "writing the highest SMB version failed", false, nullptr, nullptr},
    {line::kSetMinProtocolV3, "writing the lowest SMB version failed", false, nullptr, nullptr},
    {line::kSetOplock, "writing the opportunistic locking setting failed", false, nullptr,
     nullptr},
    {line::kSetLocalMaster, "writing the local master browser setting failed", false, nullptr,
     nullptr},
    {line::kEnableGuest, "preparing the guest account failed", false, nullptr, nullptr},
    {line::kSetAdvanced, "writing the advanced options failed", false, nullptr, nullptr},
    {line::kStartService, "starting the file service (smbd) failed", false, nullptr, nullptr},
    {line::kStopService, "stopping the file service (smbd) failed", false, nullptr, nullptr},
    {line::kRestartNmbd, "restarting the name service (nmbd) failed", false, nullptr, nullptr},
    {line::kRestartWinbindd, "restarting the account service (winbindd) failed", false, nullptr,
     nullptr},
    {line::kRestartSamba, "restarting the file service (smbd) failed", false, nullptr, nullptr},
    {line::kReloadSamba, "reloading the file service (smbd) failed", false, nullptr, nullptr},
    {line::kReloadWinbindd, "reloading the account service (winbindd) failed", false, nullptr,
     nullptr},
    {line::kSaveAdvanced, "saving the advanced options file failed", false, nullptr, nullptr},
    {line::kPauseService, "pausing a Samba service failed", false, nullptr, nullptr},
    {line::kCacheTargetNotFile, "the winbindd cache is not a plain file and was left alone",
     false, nullptr, nullptr},
    {line::kResumeService, "resuming a Samba service failed", false, nullptr, nullptr},
    {0, nullptr, false, nullptr, nullptr},
};

}  // namespace zevo::profiles::smb
