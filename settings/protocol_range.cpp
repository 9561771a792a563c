// Step 3 of SetData: the protocol keys of the request turned into Samba's
// "max protocol" and "min protocol", by the version's protocol style.
#include <string.h>

#include <string>

#include "common/log.h"
#include "module/smb_service_handler.h"
#include "settings/event_codes.h"
#include "settings/protocol_levels.h"
#include "settings/protocol_range.h"
#include "settings/settings_files.h"

namespace {

constexpr char kMaxProtocol[] = "max protocol";
constexpr char kMinProtocol[] = "min protocol";
// Event text for versions 1 and 2; version 3 passes its list of level names instead.
constexpr char kSupportSmb2[] = "Support SMB2";

// The smb.conf values that the switches write directly.
constexpr char kNt1[] = "NT1";
constexpr char kSmb2[] = "SMB2";
// CheckProtocolRange looks these values up by their text. One that the level table lacked would
// leave its maximum null, and the check would then pass without comparing anything.
constexpr char kSmb2LargeMtu[] = "SMB2_10";

// Zero and above count as success; only a negative result is a failure.
bool WriteProtocol(const char* key, const char* value) {
  return VLIBCFileSetSectionValue(smb::kSmbConf, smb::kGlobalSection, key, value) >= 0;
}

bool Failed(SMBServiceHandler& handler) {
  handler.SetError(smb::kErrorSystem);
  return false;
}

// One switch (version 1): written whenever it is carried.
bool ApplyOneSwitch(SMBServiceHandler& handler, const Json::Value& request, bool& reloadRequest) {
  const char* newMax = smb::OneSwitchMaximum(request);
  if (newMax == nullptr) return true;
  const bool on = request["enable_smb2_and_large_mtu"].asBool();
  if (!WriteProtocol(kMaxProtocol, newMax)) {
    SMB_LOG(smb::line::kSetMaxProtocolV1, "%s:%d Failed to set max protocol");
    return Failed(handler);
  }
  reloadRequest = true;
  smb::event::Write(on ? smb::event::kSettingOn : smb::event::kSettingOff, kSupportSmb2);
  return true;
}

// Two switches (version 2) that together choose the highest protocol.
bool ApplyTwoSwitches(SMBServiceHandler& handler, const Json::Value& request,
                   const Json::Value& current, bool& reloadRequest) {
  const char* newMax = smb::TwoSwitchesMaximum(request, current);
  if (newMax == nullptr) return true;
  const Json::Value& smb2 = request["enable_smb2"];
  if (!WriteProtocol(kMaxProtocol, newMax)) {
    SMB_LOG(smb::line::kSetMaxProtocolV2, "%s:%d Failed to set max protocol");
    return Failed(handler);
  }
  reloadRequest = true;
  smb::event::Write(smb2.isBool() && smb2.asBool() ? smb::event::kSettingOn
                                                   : smb::event::kSettingOff,
                    kSupportSmb2);
  return true;
}

// The level range (version 3): two levels of the level table, checked before
// anything of the set was written (CheckProtocolRange). Each side is written
// only when the request carries it and moves it: a set of the maximum alone
// leaves the stored minimum, whatever it is, as it stands.
bool ApplyLevelRange(SMBServiceHandler& handler, const Json::Value& request,
                   const Json::Value& current, bool& restartRequest) {
  const Json::Value& maxValue = request["smb_max_protocol"];
  const Json::Value& minValue = request["smb_min_protocol"];
  const int oldMax = current["smb_max_protocol"].asInt();
  const int oldMin = current["smb_min_protocol"].asInt();
  const int newMax = maxValue.isInt() ? maxValue.asInt() : oldMax;
  const int newMin = minValue.isInt() ? minValue.asInt() : oldMin;
  if (newMax == oldMax && newMin == oldMin) return true;

  std::string range;  // display names from the minimum to the maximum
  for (const smb::ProtocolLevel* row = smb::kProtocolLevels;
       row->level != smb::kProtocolLevelEnd; ++row) {
    if (newMin <= row->level && row->level <= newMax) {
      if (!range.empty()) range += ',';
      range += row->displayName;
    }
  }
  if (newMax != oldMax &&
      !WriteProtocol(kMaxProtocol, smb::FindProtocolLevel(newMax)->confValue)) {
    SMB_LOG(smb::line::kSetMaxProtocolV3, "%s:%d Failed to set max protocol");
    return Failed(handler);
  }
  if (newMin != oldMin &&
      !WriteProtocol(kMinProtocol, smb::FindProtocolLevel(newMin)->confValue)) {
    SMB_LOG(smb::line::kSetMinProtocolV3, "%s:%d Failed to set min protocol");
    return Failed(handler);
  }
  restartRequest = true;
  smb::event::Write(smb::event::kSettingOn, range.c_str());
  return true;
}

}  // namespace

namespace smb {

const char* OneSwitchMaximum(const Json::Value& request) {
  const Json::Value& smb2 = request["enable_smb2_and_large_mtu"];
  if (smb2.isNull()) return nullptr;
  return smb2.asBool() ? kSmb2LargeMtu : kNt1;
}

const char* TwoSwitchesMaximum(const Json::Value& request, const Json::Value& current) {
  const char* currentMax = !current["enable_smb2"].asBool()    ? kNt1
                           : current["enable_large_mtu"].asBool() ? kSmb2LargeMtu
                                                                  : kSmb2;
  const char* newMax = nullptr;
  const Json::Value& smb2 = request["enable_smb2"];
  if (!smb2.isNull() && smb2 != current["enable_smb2"]) newMax = smb2.asBool() ? kSmb2 : kNt1;
  // Large MTU only counts while the request itself switches SMB2 on.
  const Json::Value& largeMtu = request["enable_large_mtu"];
  if (!largeMtu.isNull() && smb2.isBool() && smb2.asBool() &&
      largeMtu != current["enable_large_mtu"]) {
    newMax = largeMtu.asBool() ? kSmb2LargeMtu : kSmb2;
  }
  if (newMax == nullptr || strcmp(newMax, currentMax) == 0) return nullptr;
  return newMax;
}

}  // namespace smb

bool SMBServiceHandler::SetProtocolRange(const Json::Value& request, const Json::Value& current,
                                         const smb::VersionRow& version, bool& reloadRequest,
                                         bool& restartRequest) {
  switch (version.protocol) {
    case smb::ProtocolStyle::kOneSwitch:
      return ApplyOneSwitch(*this, request, reloadRequest);
    case smb::ProtocolStyle::kTwoSwitches:
      return ApplyTwoSwitches(*this, request, current, reloadRequest);
    case smb::ProtocolStyle::kLevelRange:
      return ApplyLevelRange(*this, request, current, restartRequest);
  }
  // Only a value outside the enumeration lands here: nothing was written.
  return Failed(*this);
}
