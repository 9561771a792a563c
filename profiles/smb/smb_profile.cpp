#include "profiles/smb/smb_profile.h"

#include <string>

#include "platform/appliance_paths.h"

namespace zevo::profiles::smb {
namespace {

// The files of the settings, as the appliance sees them. /etc/shadow is not
// one: the guest account's password is no setting to show, and passwd
// changes it.
constexpr const char* kOwnedFiles[] = {
    platform::paths::kSmbConf,
    platform::paths::kSmbInfoConf,
    platform::paths::kZevoInfo,
    nullptr,
};

// A restart or stop of the file service ends the clients' sessions; a
// reload, a start or a pause does not.
constexpr const char* kEndsSessions[] = {"restart", "stop", nullptr};

constexpr Service kServices[] = {
    // name, the actions that disconnect its clients
    {kSmbDaemons[0], kEndsSessions},
    {kSmbDaemons[1], nullptr},
    {kSmbDaemons[2], nullptr},
    {nullptr, nullptr},
};

// The patterns of blocked names are written only while veto files are on
// and never emptied: a restore cannot bring back an empty or unused text.
std::string VetoPatternsKept(const RestoreCase& restore) {
  const Json::Value& before = restore.before;
  if (!restore.request.isMember("vetofile")) return "";
  if (before["enable_vetofile"] == true && before["vetofile"].isString() &&
      !before["vetofile"].asString().empty()) {
    return "";
  }
  return "the patterns of blocked names are set only while veto files are on, and never "
         "emptied: they stay as they are now";
}

// Switching the service and the local master browser on together gives the
// account "guest" an empty password, and no set ever gives the old one back.
std::string GuestPasswordCleared(const RestoreCase& restore) {
  const auto bothOn = [](const Json::Value& document) {
    return document["enable_samba"] == true && document["enable_local_master_browser"] == true;
  };
  if (bothOn(restore.before) || !bothOn(restore.after)) return "";
  return "entry " + std::to_string(restore.entryId) +
         " gave the account \"guest\" an empty password; a set never gives back the password "
         "it had before";
}

constexpr NotRestoredRule kNotRestored[] = {
    {"vetofile", VetoPatternsKept},
    {"guest_password", GuestPasswordCleared},
    {nullptr, nullptr},
};

}  // namespace

constexpr const char* kTestparmArgv[] = {"/usr/bin/testparm", "-s", "--suppress-prompt", nullptr};
// What testparm says on every run, good or bad: not a finding.
constexpr const char* kTestparmRoutine[] = {
    "Load smb config files from ",
    "Loaded services file OK.",
    "Server role: ",
    "Weak crypto is allowed",
    nullptr,
};
// testparm reads the files once; the limit only bounds one that hangs.
const ConfigCheck kTestparm = {"Samba's testparm", kTestparmArgv, kTestparmRoutine, 10000};

const Profile kSmbProfile = {
    kSmbApi,
    "libzevo-fileserv-smb.so",
    &kSmbKeys,
    kOwnedFiles,
    kServices,
    kSmbDaemons[0],
    {"get", nullptr, nullptr},
    nullptr,  // its files are its own
    {"enable_samba", kNotRestored, nullptr},
    true,  // get reads only the files and the services' state
    &kTestparm,
    kSmbLogLines,
};

}  // namespace zevo::profiles::smb
