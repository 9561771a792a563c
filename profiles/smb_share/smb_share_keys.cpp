// The fields of ZEVO.Core.FileServ.SMBShare version 1, as data: one share of
// list's answer, and what a set takes. Types and limits follow the module's
// own checks (shares/checks/) and field table (shares/sections/share_fields.cpp).
// Rows are in the order the page shows them.
#include "profiles/smb_share/smb_share_profile.h"

namespace zevo::profiles::smb_share {
namespace {

using namespace describe;

constexpr Versions kV1 = kVersion1;
constexpr KeyType kBool = KeyType::kBoolean;
constexpr KeyType kText = KeyType::kString;
constexpr KeyType kNames = KeyType::kNames;
constexpr Access kOptional = Access::kOptional;
constexpr Access kRequired = Access::kRequired;
constexpr Access kReadOnly = Access::kReadOnly;
constexpr int kInvalid = 2001;

// Each text is one line of smb.conf, which Samba reads trimmed. The name's
// limit is 80 characters (not bytes), the module's own check.
//                                 max bytes, one line, not blank, "" ignored, no outer blanks
constexpr TextRule kNameText = {0, true, true, false, true};
constexpr TextRule kPathText = {0, true, true, false, true};
constexpr TextRule kCommentText = {0, true, false, false, true};

constexpr char kFolder[] = "Shared folder";
constexpr char kAccess[] = "Who may use it";
constexpr char kKeeping[] = "Deleted files and changes";

constexpr KeyRow kKeys[] = {
    // name, versions, type, access, values, text, refused with, kept while,
    //   group, label, help, shown while not offered
    {"name", kV1, kText, kRequired, nullptr, &kNameText, kInvalid, nullptr,
     kFolder, "Name",
     "The name clients see, at most 80 characters, none of [ ] \\ / : ; | = , + * ? < > \". "
     "Names compare without case.", nullptr},
    {"path", kV1, kText, kOptional, nullptr, &kPathText, kInvalid, nullptr,
     kFolder, "Folder",
     "The folder shared, an existing absolute path outside the system's own folders. Required "
     "to create a share.", nullptr},
    {"comment", kV1, kText, kOptional, nullptr, &kCommentText, kInvalid, nullptr,
     kFolder, "Description", "What clients see beside the name.", nullptr},
    {"browseable", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFolder, "Listed", "The share shows in the list of the appliance's shares.", nullptr},
    {"read_only", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kAccess, "Read only",
     "Clients may only read; those in the write list may still write.", nullptr},
    {"guest_ok", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kAccess, "Guests allowed", "Clients without an account may connect as the guest.",
     nullptr},
    {"valid_users", kV1, kNames, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kAccess, "Only these users",
     "The only users and @groups who may connect; empty for everyone. Each must exist.",
     nullptr},
    {"write_list", kV1, kNames, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kAccess, "Who may write",
     "Users and @groups who may write even when the share is read only. Each must exist.",
     nullptr},
    {"recycle_bin", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kKeeping, "Recycle bin",
     "Deleted files are kept in the share's .recycle folder, with their folders.", nullptr},
    {"audit", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kKeeping, "Log file changes",
     "Folders made, files renamed, deleted and written are logged to the system log, with "
     "the user and the client's address.", nullptr},
    // list only: the share's parameters that the fields above do not cover.
    {"other", kV1, KeyType::kObject, kReadOnly, nullptr, nullptr, kInvalid, nullptr,
     nullptr, "Other parameters",
     "Parameters of the share that this page does not set, kept as they are written.", nullptr},
    {nullptr, 0, kBool, kOptional, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

constexpr Together kTogether[] = {{nullptr, nullptr, Alone::kRefused, 0}};
constexpr Range kRanges[] = {{nullptr, nullptr, 0, 0}};
constexpr Floor kFloors[] = {{nullptr, nullptr, 0, 0, 0}};
constexpr NeedsSamba kNeedsSamba[] = {{nullptr, nullptr, nullptr, nullptr}};

}  // namespace

const ApiKeys kSmbShareKeys = {kSmbShareApi, kV1, kKeys, kTogether, kRanges, kFloors,
                               kNeedsSamba};

}  // namespace zevo::profiles::smb_share
