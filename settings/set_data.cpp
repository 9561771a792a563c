// Applying a validated set request: the basic settings in a fixed order, the
// guest account, the advanced options and last the service. The first
// failure ends the call; nothing written before it is undone.
#include "common/log.h"
#include "common/settings_read_write_lock.h"
#include "common/whole_set_lock.h"
#include "module/smb_service_handler.h"
#include "platform/string_bundle.h"
#include "settings/event_codes.h"
#include "settings/service_readiness.h"
#include "settings/settings_files.h"

namespace {

constexpr char kSamba[] = "samba";

// What the steps tell the last one.
struct ApplyFlags {
  bool workgroupChanged = false;
  bool nameServiceChanged = false;  // WINS server or local master written
  bool reloadRequest = false;       // reload "samba" and "winbindd"
  bool restartRequest = false;      // restart "samba"; outranks the reload
};

bool Failed(SMBServiceHandler& handler) {
  handler.SetError(smb::kErrorSystem);
  return false;
}

// A carried value that differs from the current one, by JSON inequality.
bool Changes(const Json::Value& requested, const Json::Value& current) {
  return !requested.isNull() && requested != current;
}

bool ApplyWorkgroup(SMBServiceHandler& handler, const Json::Value& request,
                    const Json::Value& current, ApplyFlags& flags) {
  const Json::Value& workgroup = request["workgroup"];
  if (!Changes(workgroup, current["workgroup"])) return true;
  if (ZEVOWinsIsJoined() != 0) {
    SMB_LOG(smb::line::kJoinedDomain, "%s:%d Cannot change workgroup after joining domain.");
    return Failed(handler);
  }
  if (ZEVOWorkgroupSet(workgroup.asCString()) < 0) {
    SMB_LOG(smb::line::kSetWorkgroup, "%s:%d Failed to set workgroup.");
    return Failed(handler);
  }
  smb::event::Write(smb::event::kWorkgroupChanged, workgroup.asCString());
  flags.workgroupChanged = true;
  return true;
}

bool ApplyWins(SMBServiceHandler& handler, const Json::Value& request,
               const Json::Value& current, ApplyFlags& flags) {
  const Json::Value& wins = request["wins"];
  if (!Changes(wins, current["wins"])) return true;
  const char* server = wins.asCString();
  if (ZEVOWinsSet(server) < 0) {
    SMB_LOG(smb::line::kSetWins, "%s:%d Failed to set wins server.");
    return Failed(handler);
  }
  if (server[0] == '\0') {
    smb::event::Write(smb::event::kWinsCleared, "");
  } else if (VLIBCFileCheckKeyValue(smb::kZevoInfo, "wins", "dhcp", 0) != 0) {
    smb::event::Write(smb::event::kWinsSetOverDhcp, server);
  } else {
    smb::event::Write(smb::event::kWinsSet, server);
  }
  flags.nameServiceChanged = true;
  return true;
}

// Compared as booleans; the event pairing is the reverse of the other
// switches, since the stored key says "disabled".
bool ApplyOpLocks(SMBServiceHandler& handler, const Json::Value& request,
                  const Json::Value& current, ApplyFlags& flags) {
  const Json::Value& opLock = request["enable_op_lock"];
  if (opLock.isNull() || opLock.asBool() == current["enable_op_lock"].asBool()) return true;
  const bool on = opLock.asBool();
  if (VLIBCINFOSetKeyValue("oplock_disabled", on ? "no" : "yes") < 0) {
    SMB_LOG(smb::line::kSetOplock, "%s:%d Failed to set oplock info.");
    return Failed(handler);
  }
  flags.restartRequest = true;
  StringBundle strings("network", nullptr, nullptr, nullptr, nullptr, nullptr);
  smb::event::Write(on ? smb::event::kSettingOff : smb::event::kSettingOn,
                    strings.Text("cifs_oplock", ""));
  return true;
}

bool LocalMasterWritten() {
  return VLIBCFileCheckKeyValue(smb::kSmbConf, "local master", "yes", 0) != 0;
}

// `localMaster` is left saying whether smb.conf holds "local master = yes"
// after this step: the guest account follows the entry the appliance wrote,
// never Samba's default (which is on, and would open an account without a
// password on every box where the service is switched on).
bool ApplyLocalMaster(SMBServiceHandler& handler, const Json::Value& request,
                      const Json::Value& current, ApplyFlags& flags, bool& localMaster) {
  const Json::Value& requested = request["enable_local_master_browser"];
  localMaster = LocalMasterWritten();
  if (!Changes(requested, current["enable_local_master_browser"])) return true;
  const bool on = requested.asBool();
  if (ZEVOWinsSetSectionKey("global", "local master", on ? "yes" : "no") < 0) {
    SMB_LOG(smb::line::kSetLocalMaster, "%s:%d Failed to set local master browser enable");
    return Failed(handler);
  }
  smb::event::Write(on ? smb::event::kSettingOn : smb::event::kSettingOff,
                    "Local Master Browser");
  localMaster = on;
  flags.nameServiceChanged = true;
  return true;
}

// The guest account is opened when the service and the local master browser
// are on after this call and were not both on before it, the local master
// browser as smb.conf's entry says.
bool ApplyGuestAccount(SMBServiceHandler& handler, const Json::Value& request,
                       const Json::Value& current, bool localMasterBefore, bool localMaster) {
  const bool wanted = request["enable_samba"].asBool() && localMaster;
  const bool already = current["enable_samba"].asBool() && localMasterBefore;
  if (!wanted || already) return true;
  if (!handler.EnableGuestWithNoPasswd()) {
    SMB_LOG(smb::line::kEnableGuest, "%s:%d Failed to enable guest with no passwd.");
    return Failed(handler);
  }
  return true;
}

// One restart or reload of a daemon, with the name its failure line uses.
struct DaemonAction {
  int (*run)(const char* service);
  const char* service;
  const char* loggedName;  // "win" stands for samba in these lines
  int line;
};

const DaemonAction kRestartNmbd = {VLIBServiceRestart, "nmbd", "nmbd", smb::line::kRestartNmbd};
const DaemonAction kRestartWinbindd = {VLIBServiceRestart, "winbindd", "winbindd",
                                       smb::line::kRestartWinbindd};
const DaemonAction kRestartSamba = {VLIBServiceRestart, kSamba, "win", smb::line::kRestartSamba};
const DaemonAction kReloadSamba = {VLIBServiceReload, kSamba, "win", smb::line::kReloadSamba};
const DaemonAction kReloadWinbindd = {VLIBServiceReload, "winbindd", "winbindd",
                                      smb::line::kReloadWinbindd};

// For a service that is on and stays on: the daemons the changes need, in
// order, ended by null. A workgroup change restarts everything; otherwise a
// restart request outranks a reload request.
void PlanDaemonActions(const ApplyFlags& flags, const DaemonAction* plan[4]) {
  int count = 0;
  if (flags.workgroupChanged || flags.nameServiceChanged) plan[count++] = &kRestartNmbd;
  if (flags.workgroupChanged) {
    plan[count++] = &kRestartWinbindd;
    plan[count++] = &kRestartSamba;
  } else if (flags.restartRequest) {
    plan[count++] = &kRestartSamba;
  } else if (flags.reloadRequest) {
    plan[count++] = &kReloadSamba;
    plan[count++] = &kReloadWinbindd;
  }
  plan[count] = nullptr;
}

bool RunDaemonActions(SMBServiceHandler& handler, const ApplyFlags& flags) {
  const DaemonAction* plan[4];
  PlanDaemonActions(flags, plan);
  for (const DaemonAction* const* action = plan; *action != nullptr; ++action) {
    if ((*action)->run((*action)->service) >= 0) continue;
    const smb::LastError error = smb::FetchLastError();
    SMB_LOG((*action)->line, "%s:%d Failed to restart %s.[0x%04X %s:%d]", (*action)->loggedName,
            static_cast<unsigned>(error.code), error.file, error.line);
    return Failed(handler);
  }
  return true;
}

// Starts or stops the service when enable_samba changes. `handled` tells
// whether it did: a service that is started or stopped is neither
// restarted nor reloaded.
bool ChangeServiceState(SMBServiceHandler& handler, const Json::Value& request,
                        const Json::Value& current, bool& handled) {
  const bool wanted = request["enable_samba"].asBool();
  handled = wanted != current["enable_samba"].asBool();
  if (!handled) return true;
  if (wanted && VLIBServiceStart(kSamba, 0) < 0) {
    SMB_LOG(smb::line::kStartService, "%s:%d Failed to start service.");
    return Failed(handler);
  }
  if (!wanted && VLIBServiceStop(kSamba, 0) < 0) {
    SMB_LOG(smb::line::kStopService, "%s:%d Failed to stop service.");
    return Failed(handler);
  }
  return true;
}

}  // namespace

bool SMBServiceHandler::SetData(const Json::Value& request, const smb::VersionRow& version) {
  smb::WholeSetLock lock;
  if (!lock.Acquire()) return Failed(*this);
  // Gets wait while the settings are read and written, not behind the
  // daemon restarts and reloads at the end.
  smb::SettingsReadWriteLock settings(smb::LockMode::kExclusive, smb::line::kLockSettingsForSet);
  if (!settings.Acquire()) return Failed(*this);

  Json::Value current;
  if (!ReadSettingsWhileLocked(current, version)) {
    SMB_LOG(smb::line::kCallGetData, "%s:%d Failed to call GetData()");
    return false;  // the reading recorded its code
  }
  if (!CheckProtocolRange(request, current, version)) return false;  // recorded 2001
  if (!CheckAdvancedAgainstCurrent(request, current)) return false;
  if (!smb::ServicesCanActForSet(request, current)) return Failed(*this);
  ApplyFlags flags;
  const bool localMasterBefore = LocalMasterWritten();
  bool localMaster = false;
  if (!ApplyWorkgroup(*this, request, current, flags) ||
      !ApplyWins(*this, request, current, flags) ||
      !SetProtocolRange(request, current, version, flags.reloadRequest, flags.restartRequest) ||
      !ApplyOpLocks(*this, request, current, flags) ||
      !ApplyLocalMaster(*this, request, current, flags, localMaster) ||
      !ApplyGuestAccount(*this, request, current, localMasterBefore, localMaster)) {
    return false;
  }
  if (!SetAdvancedData(request, current, version, flags.reloadRequest, flags.restartRequest)) {
    SMB_LOG(smb::line::kSetAdvanced, "%s:%d Failed to set advanced data.");
    return Failed(*this);
  }
  bool serviceChanged = false;
  if (!ChangeServiceState(*this, request, current, serviceChanged)) return false;
  settings.Release();
  // A service that stays on restarts or reloads what the changes need.
  if (serviceChanged || !request["enable_samba"].asBool()) return true;
  return RunDaemonActions(*this, flags);
}
