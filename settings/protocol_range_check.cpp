// The protocol range a set would leave must hold a level: with its minimum
// above its maximum, smbd refuses every client. Checked against the current
// settings that the set has just read, before anything of it is written.
//
// The rule is the levels' order, the one the administrator sees. Samba 4.17
// serves "SMB2" and "SMB2_10" as one level, so the range SMB2_10..SMB2 would
// still serve clients there; it is refused all the same.
#include <string.h>

#include "common/log.h"
#include "common/value_buffer.h"
#include "module/smb_service_handler.h"
#include "settings/protocol_levels.h"
#include "settings/protocol_range.h"
#include "settings/settings_files.h"

namespace {

// One side of the range: its row of the protocol level table, null while
// the side is unknown.
using RangeEnd = const smb::ProtocolLevel*;

// "min protocol" as get reports it with the level range: the level Samba runs.
RangeEnd StoredMinimum() {
  return smb::FindProtocolLevel(
      smb::StoredProtocolLevel("min protocol", smb::kLowestProtocolLevel));
}

// The level range: one side as the request leaves it. A null is the
// current level; a value that is no level of the table leaves the side
// unknown (LevelsApplicable refuses it).
RangeEnd RequestedSide(const Json::Value& value, const Json::Value& currentValue) {
  if (value.isNull()) return smb::FindProtocolLevel(currentValue.asInt());
  return value.isInt() ? smb::FindProtocolLevel(value.asInt()) : nullptr;
}

// The level range: the levels can be applied. A null minimum counts as
// absent; the maximum must be carried as an integer whenever the request
// carries a level at all, and a level must be one of the table's. False,
// with the line logged, for the first that cannot.
bool LevelsApplicable(const Json::Value& request) {
  const Json::Value& maxValue = request["smb_max_protocol"];
  const Json::Value& minValue = request["smb_min_protocol"];
  if (!maxValue.isInt()) {
    SMB_LOG(smb::line::kProtocolNotInteger, "%s:%d Failed to get %s : not Integer",
            "smb_max_protocol");
    return false;
  }
  if (!minValue.isNull() && !minValue.isInt()) {
    SMB_LOG(smb::line::kProtocolNotInteger, "%s:%d Failed to get %s : not Integer",
            "smb_min_protocol");
    return false;
  }
  if (smb::FindProtocolLevel(maxValue.asInt()) == nullptr) {
    SMB_LOG(smb::line::kMaxProtocolUnsupported, "%s:%d Max Protocol is not support %d",
            maxValue.asInt());
    return false;
  }
  if (!minValue.isNull() && smb::FindProtocolLevel(minValue.asInt()) == nullptr) {
    SMB_LOG(smb::line::kMinProtocolUnsupported, "%s:%d Min Protocol is not support %d",
            minValue.asInt());
    return false;
  }
  return true;
}

}  // namespace

bool SMBServiceHandler::CheckProtocolRange(const Json::Value& request, const Json::Value& current,
                                           const smb::VersionRow& version) {
  RangeEnd min = nullptr;
  RangeEnd max = nullptr;
  switch (version.protocol) {
    case smb::ProtocolStyle::kOneSwitch:
    case smb::ProtocolStyle::kTwoSwitches: {
      // The switches move only the maximum, and only when they write one.
      const char* newMax = version.protocol == smb::ProtocolStyle::kOneSwitch
                               ? smb::OneSwitchMaximum(request)
                               : smb::TwoSwitchesMaximum(request, current);
      if (newMax == nullptr) return true;
      max = smb::FindProtocolLevelByConfValue(newMax);
      min = StoredMinimum();
      break;
    }
    case smb::ProtocolStyle::kLevelRange:
      if (request["smb_max_protocol"].isNull() && request["smb_min_protocol"].isNull()) {
        return true;
      }
      max = RequestedSide(request["smb_max_protocol"], current["smb_max_protocol"]);
      min = RequestedSide(request["smb_min_protocol"], current["smb_min_protocol"]);
      if (min != nullptr && max != nullptr && min->level > max->level) break;
      // Its failures record no code here; ReportError supplies 2002, as
      // the protocol step always answered, now before anything is written.
      return LevelsApplicable(request);
  }
  if (min == nullptr || max == nullptr || min->level <= max->level) return true;
  SMB_LOG(smb::line::kEmptyProtocolRange,
          "%s:%d Protocol range is empty: min protocol %s is above max protocol %s",
          min->confValue, max->confValue);
  SetError(smb::kErrorInvalidInput);
  return false;
}
