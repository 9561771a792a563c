#include "profiles/smb_share/smb_share_profile.h"

#include "profiles/smb/smb_profile.h"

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

}  // namespace

const Profile kSmbShareProfile = {
    kSmbShareApi,
    "libzevo-fileserv-smbshare.so",
    &kSmbShareKeys,
    kOwnedFiles,
    kServices,
    smb::kSmbDaemons[0],
    {"list", SharesFromList, ShareTouchedBy},
    {"name", kNotRestored, PlanShareRestore},
    false,  // no get to keep
    &smb::kTestparm,
    kSmbShareLogLines,
};

}  // namespace zevo::profiles::smb_share
