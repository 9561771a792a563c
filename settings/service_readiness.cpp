// Which daemons a set may act on, asked before it writes (see
// service_readiness.h). The reckoning follows the last step of the set: a
// service that is off and stays off is left alone; one switched on or off
// is started or stopped, nothing else; one that stays on restarts or
// reloads what its changed keys need. It errs towards asking about a
// daemon that the set may in the end leave alone (an advanced option that
// asks a restart, not a reload), never the other way.
#include "settings/service_readiness.h"

#include <cstring>

#include "common/log.h"
#include "platform/zevo_system_library.h"

namespace smb {
namespace {

constexpr char kSamba[] = "samba";
constexpr char kNmbd[] = "nmbd";
constexpr char kWinbindd[] = "winbindd";

// A changed key, and the daemons that the change restarts or reloads.
struct KeyDaemons {
  const char* key;  // null: any other key (an advanced option: a reload)
  bool samba;
  bool nmbd;
  bool winbindd;
};

constexpr KeyDaemons kKeyDaemons[] = {
    {"workgroup", true, true, true},
    {"wins", false, true, false},
    {"enable_local_master_browser", false, true, false},
    {"enable_op_lock", true, false, false},
    {"smb_max_protocol", true, false, false},
    {"smb_min_protocol", true, false, false},
    {"enable_smb2", true, false, false},
    {"enable_large_mtu", true, false, false},
    {"enable_smb2_and_large_mtu", true, false, false},
    {nullptr, true, false, true},
};

const KeyDaemons& DaemonsOf(const std::string& key) {
  const KeyDaemons* row = kKeyDaemons;
  while (row->key != nullptr && key != row->key) ++row;
  return *row;
}

bool CanAct(const char* service) {
  if (VLIBServiceCanAct(service) >= 0) return true;
  const LastError error = FetchLastError();
  SMB_LOG(line::kServiceCannotAct, "%s:%d Cannot act on %s: nothing written.[0x%04X %s:%d]",
          service, static_cast<unsigned>(error.code), error.file, error.line);
  return false;
}

}  // namespace

bool ServicesCanActForSet(const Json::Value& request, const Json::Value& current) {
  const bool wanted = request["enable_samba"].asBool();
  if (wanted != current["enable_samba"].asBool()) return CanAct(kSamba);  // start or stop
  if (!wanted) return true;
  bool samba = false;
  bool nmbd = false;
  bool winbindd = false;
  for (const std::string& key : request.getMemberNames()) {
    const Json::Value& value = request[key];
    if (key == "enable_samba" || value.isNull() || value == current[key]) continue;
    const KeyDaemons& daemons = DaemonsOf(key);
    samba = samba || daemons.samba;
    nmbd = nmbd || daemons.nmbd;
    winbindd = winbindd || daemons.winbindd;
  }
  return (!nmbd || CanAct(kNmbd)) && (!winbindd || CanAct(kWinbindd)) &&
         (!samba || CanAct(kSamba));
}

}  // namespace smb
