// Reading the settings document: service state, workgroup, WINS server,
// protocol range, opportunistic locks, local master browser, then the
// advanced options.
#include <string.h>

#include <optional>
#include <string>

#include "common/log.h"
#include "common/samba_knowledge.h"
#include "common/settings_read_write_lock.h"
#include "common/value_buffer.h"
#include "module/smb_service_handler.h"
#include "settings/protocol_levels.h"
#include "settings/protocol_range.h"
#include "settings/settings_files.h"

namespace {

// The directory-server package's service and its service-control file.
constexpr char kDirectoryService[] = "pkgctl-Dorvanex";
constexpr char kDirectoryServiceFile[] = "/usr/zevo/etc/zevoservice.d/pkgctl-Dorvanex.cfg";
using ValueBuffer = char[smb::kValueBufferSize];

// On a directory server whose package service is enabled, the SMB service
// counts as on even when "samba" itself is not enabled.
bool SambaEnabled() {
  if (VLIBServiceIsEnabled("samba") != 0) return true;
  return ZEVOWinsIsADServer() != 0 && VLIBCFileExist(kDirectoryServiceFile) != 0 &&
         VLIBServiceIsEnabled(kDirectoryService) != 0;
}

// Copies `key` of smb.conf's global section into `buffer`; false when the
// file holds no value for it.
bool ReadSmbConf(const char* key, ValueBuffer& buffer) {
  memset(buffer, 0, sizeof buffer);
  return VLIBCFileGetSectionValue(smb::kSmbConf, smb::kGlobalSection, key, buffer,
                                  sizeof buffer) == 0;
}

void ReadProtocolKeys(Json::Value& document, smb::ProtocolStyle style, ValueBuffer& buffer) {
  switch (style) {
    case smb::ProtocolStyle::kOneSwitch: {
      // Without an entry the design reads "off"; Samba then runs its default.
      document["enable_smb2_and_large_mtu"] = false;
      const bool stored = ReadSmbConf("max protocol", buffer);
      if (stored && (strcmp(buffer, "SMB2") == 0 || strcmp(buffer, "SMB2_10") == 0 ||
                     strcmp(buffer, "SMB3") == 0)) {
        document["enable_smb2_and_large_mtu"] = true;
      } else if (!stored) {
        document["enable_smb2_and_large_mtu"] = smb::StoredProtocolLevel("max protocol", 0) >= 1;
      }
      return;
    }
    case smb::ProtocolStyle::kTwoSwitches: {
      document["enable_smb2"] = false;
      document["enable_large_mtu"] = false;
      int level = 0;
      if (ReadSmbConf("max protocol", buffer)) {
        level = strcmp(buffer, "SMB2") == 0                                     ? 1
                : strcmp(buffer, "SMB2_10") == 0 || strcmp(buffer, "SMB3") == 0 ? 2
                                                                                : 0;
      } else {
        level = smb::StoredProtocolLevel("max protocol", 0);
      }
      if (level >= 1) document["enable_smb2"] = true;
      if (level >= 2) document["enable_large_mtu"] = true;
      return;
    }
    case smb::ProtocolStyle::kLevelRange:
      document["smb_max_protocol"] =
          smb::StoredProtocolLevel("max protocol", smb::kHighestProtocolLevel);
      document["smb_min_protocol"] =
          smb::StoredProtocolLevel("min protocol", smb::kLowestProtocolLevel);
      return;
  }
}

// Samba's op-lock switch: off when the appliance's flag says disabled, else
// as smbinfo.conf's "oplocks" says, else as Samba's default.
bool OpLocksOn(ValueBuffer& buffer) {
  if (VLIBCFileCheckKeyValue(smb::kZevoInfo, "oplock_disabled", "yes", 0) != 0) return false;
  memset(buffer, 0, sizeof buffer);
  if (VLIBCFileGetSectionValue(smb::kSmbInfoConfFile, smb::kGlobalSection, "oplocks", buffer,
                               sizeof buffer) == 0) {
    return smb::SambaBooleanTrue(buffer);
  }
  const std::optional<std::string> samba = smb::SambaDefault("oplocks");
  return !samba || smb::SambaBooleanTrue(samba->c_str());
}

// "local master" of smb.conf: "yes" is on, any other value off; without an
// entry, Samba's default.
bool LocalMasterOn(ValueBuffer& buffer) {
  if (ReadSmbConf("local master", buffer)) return strcmp(buffer, "yes") == 0;
  if (VLIBCFileCheckKeyValue(smb::kSmbConf, "local master", "yes", 0) != 0) return true;
  const std::optional<std::string> samba = smb::SambaDefault("local master");
  return samba && smb::SambaBooleanTrue(samba->c_str());
}

}  // namespace

// Read under the settings lock, shared, so that a set cannot be half
// written meanwhile.
bool SMBServiceHandler::GetData(Json::Value& document, const smb::VersionRow& version) {
  smb::SettingsReadWriteLock settings(smb::LockMode::kShared, smb::line::kLockSettingsForGet);
  if (!settings.Acquire()) {
    SetError(smb::kErrorSystem);
    return false;
  }
  return ReadSettingsWhileLocked(document, version);
}

bool SMBServiceHandler::ReadSettingsWhileLocked(Json::Value& document,
                                                const smb::VersionRow& version) {
  ValueBuffer buffer = {};

  document["enable_samba"] = SambaEnabled();
  if (ZEVOWinsIsADServer() != 0) document["enable_adserver"] = true;

  memset(buffer, 0, sizeof buffer);
  if (ZEVOWorkgroupGet(buffer, sizeof buffer) < 0) {
    SMB_LOG(smb::line::kGetWorkgroup, "%s:%d Failed to get workgroup.");
    SetError(smb::kErrorSystem);
    return false;
  }
  document["workgroup"] = buffer;

  memset(buffer, 0, sizeof buffer);
  if (ZEVOWinsGet(buffer, sizeof buffer) < 0) {
    SMB_LOG(smb::line::kGetWins, "%s:%d Failed to get wins server.");
    SetError(smb::kErrorSystem);
    return false;
  }
  document["wins"] = buffer;

  ReadProtocolKeys(document, version.protocol, buffer);

  document["offline_files_support"] = false;
  document["enable_op_lock"] = OpLocksOn(buffer);
  document["enable_local_master_browser"] = LocalMasterOn(buffer);

  if (!GetAdvancedData(document, version)) {
    SMB_LOG(smb::line::kLoadAdvanced, "%s:%d Failed to load samba advanced option.");
    SetError(smb::kErrorSystem);
    return false;
  }
  return true;
}
