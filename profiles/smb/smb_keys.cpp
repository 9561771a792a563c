// The keys of ZEVO.Core.FileServ.SMB, as data. Types, values and limits
// follow the module's own checks (settings/check_data.cpp,
// advanced/check_advanced_data.cpp, common/request_values.h), its protocol
// level table (settings/protocol_levels.cpp) and its encryption levels
// (advanced/option_table.cpp); tests/describe holds every row against the
// module. Rows are in the order the page shows them.
#include "profiles/smb/smb_profile.h"

namespace zevo::profiles::smb {
namespace {

using namespace describe;

constexpr Versions kV1 = kVersion1;
constexpr Versions kV2 = kVersion2;
constexpr Versions kV3 = kVersion3;
constexpr Versions kAll = kEveryVersion;
constexpr KeyType kBool = KeyType::kBoolean;
constexpr KeyType kSwitch = KeyType::kSwitch;
constexpr KeyType kInt = KeyType::kInteger;
constexpr KeyType kText = KeyType::kString;
constexpr Access kOptional = Access::kOptional;
constexpr Access kRequired = Access::kRequired;
constexpr Access kReadOnly = Access::kReadOnly;
// Refused before anything is written, or by the step that applies the key
// (what the same set applied before that step stays applied).
constexpr int kInvalid = 2001;
constexpr int kNotApplied = 2002;

constexpr Choice kProtocolLevels[] = {
    {0, "SMB1"}, {1, "SMB2"}, {2, "SMB2 & Large MTU"}, {3, "SMB3"}, {0, nullptr},
};
constexpr Choice kEncryptionLevels[] = {
    {0, "Off"}, {1, "On request of the client"}, {2, "Required"}, {0, nullptr},
};
constexpr Choice kSmb3Only[] = {{3, "SMB3"}, {0, nullptr}};

// Texts become one line of Samba's configuration each; the workgroup and the
// WINS server are read back into a buffer of 1,024 bytes with its NUL.
// Samba trims the blanks around a value, so a text with blanks at its ends
// would never read back as it was sent.
//                                 max bytes, one line, not blank, "" ignored, no outer blanks
constexpr TextRule kWorkgroupText = {1023, true, true, false, true};
constexpr TextRule kWinsText = {1023, true, false, false, true};
// The patterns are never emptied: an empty text leaves them as they are.
constexpr TextRule kVetoText = {0, true, false, true, true};

// Encryption is removed by a set that leaves the highest version below
// SMB3, and by every set of versions 1 and 2 (which know no encryption);
// that leaves it to the client (level 1).
constexpr KeptWhile kWhileSmb3 = {"smb_max_protocol", kSmb3Only, 1, kVersion1 | kVersion2};

constexpr char kService[] = "Service";
constexpr char kIdentity[] = "Network identity";
constexpr char kProtocols[] = "Protocols";
constexpr char kCaching[] = "Client caching and open files";
constexpr char kFiles[] = "Files and folders";
constexpr char kTroubleshooting[] = "Troubleshooting";

constexpr KeyRow kKeys[] = {
    // name, versions, type, access, values, text, refused with, kept while,
    //   group, label, help, shown while not offered
    {"enable_samba", kAll, kBool, kRequired, nullptr, nullptr, kInvalid, nullptr,
     kService, "SMB file service",
     "Lets Windows, macOS and Linux computers open the shared folders over SMB. Off stops the "
     "service for every client.", nullptr},
    // Reported only on a domain controller.
    {"enable_adserver", kAll, kBool, kReadOnly, nullptr, nullptr, kInvalid, nullptr,
     nullptr, "Domain controller", "The appliance is a domain controller.", nullptr},
    {"workgroup", kAll, kText, kOptional, nullptr, &kWorkgroupText, kInvalid, nullptr,
     kIdentity, "Workgroup",
     "The Windows workgroup or domain the appliance appears in when clients browse the network.",
     nullptr},
    {"wins", kAll, kText, kOptional, nullptr, &kWinsText, kInvalid, nullptr,
     kIdentity, "WINS server",
     "Address of the WINS server that resolves computer names on older Windows networks. Leave "
     "empty for none.", nullptr},
    {"enable_local_master_browser", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kIdentity, "Local master browser",
     "Lets the appliance keep the list of computers that clients see when they browse the local "
     "network.", nullptr},
    {"enable_smb2_and_large_mtu", kV1, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kProtocols, "SMB2 and large MTU",
     "On: clients may speak up to SMB2 with large MTU. Off: SMB1 only.", nullptr},
    {"enable_smb2", kV2, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kProtocols, "SMB2", "On: clients may speak SMB2. Off: SMB1 only.", nullptr},
    {"enable_large_mtu", kV2, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kProtocols, "Large MTU", "With SMB2 on, clients may also use large MTU.", nullptr},
    // Tested before anything is written; a null is no level, taken as absent
    // (a minimum still needs its maximum).
    {"smb_min_protocol", kV3, kInt, kOptional, kProtocolLevels, nullptr, kNotApplied, nullptr,
     kProtocols, "Lowest SMB version",
     "Clients that cannot speak at least this version cannot connect. Old devices may need SMB1.",
     nullptr},
    {"smb_max_protocol", kV3, kInt, kOptional, kProtocolLevels, nullptr, kNotApplied, nullptr,
     kProtocols, "Highest SMB version",
     "The newest version offered to clients. SMB3 is the fastest and the only one that can "
     "encrypt.", nullptr},
    {"smb_encrypt_transport", kV3, kInt, kOptional, kEncryptionLevels, nullptr, kNotApplied,
     &kWhileSmb3, kProtocols, "Transport encryption",
     "Encrypts the data on the network. Required shuts out clients that cannot encrypt.",
     "Available only while the highest SMB version is SMB3."},
    {"enable_op_lock", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kCaching, "Opportunistic locking",
     "Lets clients cache files they have open, which makes work faster. Turn off for databases "
     "that several computers share.", nullptr},
    {"enable_smb2_leases", kAll, kSwitch, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kCaching, "SMB2 leases",
     "A newer form of client caching that lets clients keep cached data when they open the same "
     "file again.", nullptr},
    {"enable_durable_handles", kAll, kSwitch, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kCaching, "Durable handles",
     "Clients keep their open files through a short network drop instead of losing unsaved work.",
     nullptr},
    {"enable_reset_on_zero_vc", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kCaching, "Reset on zero VC",
     "When a client connects afresh after a crash, its earlier connections are closed so that "
     "its files are not left locked.", nullptr},
    {"offline_files_support", kAll, kBool, kReadOnly, nullptr, nullptr, kInvalid, nullptr,
     kCaching, "Offline files",
     "Windows offline files (client-side caching of shares) are not offered by this appliance.",
     nullptr},
    {"enable_vetofile", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Hide and block files",
     "Files and folders whose names match the patterns below can neither be seen nor opened by "
     "clients.", nullptr},
    {"vetofile", kAll, kText, kOptional, nullptr, &kVetoText, kInvalid, nullptr,
     kFiles, "Patterns of blocked names",
     "Names between slashes; * and ? are wildcards. Example: /*.tmp/Thumbs.db/. Saved only while "
     "Hide and block files is on.", nullptr},
    {"enable_symlink", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Follow symbolic links",
     "Clients can open files and folders through symbolic links inside a share.", nullptr},
    {"enable_widelink", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Links that leave the share",
     "Symbolic links may lead outside the shared folder. Only with Follow symbolic links on; a "
     "client may then reach other folders of the appliance.", nullptr},
    {"enable_msdfs", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "DFS root",
     "Shares can hold Microsoft DFS links that send clients on to folders of other servers.",
     nullptr},
    {"enable_dirsort", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Sorted folder listings", "Clients receive folder contents in alphabetical order.",
     nullptr},
    {"enable_mask", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Fixed permissions for new items",
     "New files get the permissions 0744 and new folders 0755, whatever the client asks for.",
     nullptr},
    {"disable_shadow_copy", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Hide previous versions",
     "Clients no longer see snapshots of the shares as Previous Versions.", nullptr},
    {"disable_strict_allocate", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "No space reserved in advance",
     "The disk space of a file is not reserved when a client sets its size: writes are faster, "
     "but a full disk shows only when the data is written.", nullptr},
    {"enable_zevo_catia", kAll, kSwitch, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Translate characters in names",
     "Characters that Windows does not allow in names (such as : * ?) are translated, so files "
     "created on macOS stay reachable from Windows.", nullptr},
    {"zevo_wildcard_search", kAll, kSwitch, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kFiles, "Fast wildcard search",
     "The appliance answers name searches with wildcards itself, which speeds up searches in "
     "large folders.", nullptr},
    {"enable_enhance_log", kAll, kBool, kOptional, nullptr, nullptr, kInvalid, nullptr,
     kTroubleshooting, "Detailed logging",
     "The file service writes far more detail to its log, for finding a fault. It slows the "
     "service; turn it off again afterwards.", nullptr},
    {nullptr, 0, kBool, kOptional, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

constexpr Together kTogether[] = {
    // key, taken along with, when sent alone, versions
    {"smb_min_protocol", "smb_max_protocol", Alone::kRefused, kV3},
    {"enable_symlink", "enable_widelink", Alone::kSwitchesPartnerOff, kAll},
    {"enable_widelink", "enable_symlink", Alone::kIgnored, kAll},
    {"vetofile", "enable_vetofile", Alone::kAppliedWhilePartnerOn, kAll},
    // Where Samba's only veto switch is the list, there must be one to hide.
    {"enable_vetofile", "vetofile", Alone::kNeedsPartnerValue, kAll},
    // The large MTU moves the highest version only along with SMB2 on.
    {"enable_large_mtu", "enable_smb2", Alone::kIgnored, kV2},
    {nullptr, nullptr, Alone::kIgnored, 0},
};

// With its lowest version above its highest, smbd would refuse every client.
constexpr Range kRanges[] = {
    {"smb_min_protocol", "smb_max_protocol", kInvalid, kV3},
    {nullptr, nullptr, 0, 0},
};

// Versions 1 and 2 move only the highest version; the lowest stays where
// version 3 put it, and a set that would go below it is refused.
constexpr Floor kFloors[] = {
    {"enable_smb2_and_large_mtu", "smb_min_protocol", 3, kInvalid, kV1},
    {"enable_smb2", "smb_min_protocol", 3, kInvalid, kV2},
    {"enable_large_mtu", "smb_min_protocol", 3, kInvalid, kV2},
    {nullptr, nullptr, 0, 0, 0},
};

// The module's option table (advanced/option_table.cpp) holds the same
// parameters and reasons; tests/describe holds the two together.
constexpr NeedsSamba kNeedsSamba[] = {
    // key, Samba's parameter, VFS module instead, why not available
    {"zevo_wildcard_search", "zevo wildcard search", nullptr,
     "This Samba has no fast wildcard search."},
    {"disable_shadow_copy", "disable shadow copy", nullptr,
     "This Samba has no setting to hide previous versions, and no snapshot module shows any."},
    {"enable_zevo_catia", "zevo catia", "catia",
     "This Samba has neither a character translation setting nor the catia module."},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const ApiKeys kSmbKeys = {kSmbApi, kAll, kKeys, kTogether, kRanges, kFloors,
                          kNeedsSamba};

}  // namespace zevo::profiles::smb
