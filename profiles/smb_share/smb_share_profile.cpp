#include "profiles/smb_share/smb_share_profile.h"

#include "platform/appliance_paths.h"
#include "profiles/smb/smb_profile.h"
#include "shares/sections/share_fields.h"

namespace zevo::profiles::smb_share {
namespace {

// The files are the SMB settings' own (smb.conf): the history keeps one
// known state of them, under that profile, so this one lists none.
constexpr const char* kOwnedFiles[] = {nullptr};

// A set reloads smbd, which ends no session; a remove closes the
// connections to the share it removes.
constexpr const char* kEndsSessions[] = {"close-share", nullptr};

constexpr Service kServices[] = {
    // name, the actions that disconnect its clients
    {smb::kSmbDaemons[0], kEndsSessions},
    {nullptr, nullptr},
};

// What a restore cannot bring back is the plan's to say (PlanShareRestore).
constexpr NotRestoredRule kNotRestored[] = {{nullptr, nullptr}};

// The shares are smb.conf's sections but [global] and the special ones.
const SharedFileView kSharesInSmbConf = {
    platform::paths::kSmbConf,
    [](const std::string& text) { return SharesFromList(shares::SharesOfText(text)); },
    shares::TextWithoutShares,
};

}  // namespace

const Profile kSmbShareProfile = {
    kSmbShareApi,
    "libzevo-fileserv-smbshare.so",
    &kSmbShareKeys,
    kOwnedFiles,
    kServices,
    smb::kSmbDaemons[0],
    {"list", SharesFromList, ShareTouchedBy},
    &kSharesInSmbConf,
    {"name", kNotRestored, PlanShareRestore},
    false,  // no get to keep
    &smb::kTestparm,
    kSmbShareLogLines,
};

}  // namespace zevo::profiles::smb_share
