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

// "min protocol" of smb.conf as get reports it in version 3: the lowest
// level when unset or unknown.
RangeEnd StoredMinimum() {
  char buffer[smb::kValueBufferSize] = {};
  if (VLIBCFileGetSectionValue(smb::kSmbConf, smb::kGlobalSection, "min protocol", buffer,
                               sizeof buffer) == 0) {
    const RangeEnd stored = smb::FindProtocolLevelByConfValue(buffer);
    if (stored != nullptr) return stored;
  }
  return smb::FindProtocolLevel(smb::kLowestProtocolLevel);
}

// Version 3: one side as the request leaves it. A null counts as absent for
// the minimum; the maximum must be carried as an integer whenever the
// request carries a level at all, and a level must be one of the table's.
// False, with the line logged, for a side that cannot be applied.
bool Version3Side(const Json::Value& value, const Json::Value& currentValue, const char* jsonKey,
                  bool isMaximum, RangeEnd& side) {
  if (value.isNull()) {
    side = smb::FindProtocolLevel(currentValue.asInt());
    return true;
  }
  if (!value.isInt()) {
    SMB_LOG(smb::line::kProtocolNotInteger, "%s:%d Failed to get %s : not Integer", jsonKey);
    return false;
  }
  side = smb::FindProtocolLevel(value.asInt());
  if (side != nullptr) return true;
  if (isMaximum) {
    SMB_LOG(smb::line::kMaxProtocolUnsupported, "%s:%d Max Protocol is not support %d",
            value.asInt());
  } else {
    SMB_LOG(smb::line::kMinProtocolUnsupported, "%s:%d Min Protocol is not support %d",
            value.asInt());
  }
  return false;
}

bool Version3Range(const Json::Value& request, const Json::Value& current, RangeEnd& min,
                   RangeEnd& max) {
  const Json::Value& maxValue = request["smb_max_protocol"];
  if (maxValue.isNull()) {
    SMB_LOG(smb::line::kProtocolNotInteger, "%s:%d Failed to get %s : not Integer",
            "smb_max_protocol");
    return false;
  }
  return Version3Side(maxValue, current["smb_max_protocol"], "smb_max_protocol", true, max) &&
         Version3Side(request["smb_min_protocol"], current["smb_min_protocol"],
                      "smb_min_protocol", false, min);
}

}  // namespace

bool SMBServiceHandler::CheckProtocolRange(const Json::Value& request, const Json::Value& current,
                                           int version) {
  RangeEnd min = nullptr;
  RangeEnd max = nullptr;
  switch (version) {
    case 1:
    case 2: {
      // These versions move only the maximum, and only when they write one.
      const char* newMax = version == 1 ? smb::Version1Maximum(request)
                                        : smb::Version2Maximum(request, current);
      if (newMax == nullptr) return true;
      max = smb::FindProtocolLevelByConfValue(newMax);
      min = StoredMinimum();
      break;
    }
    case 3:
      if (request["smb_max_protocol"].isNull() && request["smb_min_protocol"].isNull()) {
        return true;
      }
      // Its failures record no code here; ReportError supplies 2002, as
      // the protocol step always answered, now before anything is written.
      if (!Version3Range(request, current, min, max)) return false;
      break;
    default:
      return true;
  }
  if (min == nullptr || max == nullptr || min->level <= max->level) return true;
  SMB_LOG(smb::line::kEmptyProtocolRange,
          "%s:%d Protocol range is empty: min protocol %s is above max protocol %s",
          min->confValue, max->confValue);
  SetError(smb::kErrorInvalidInput);
  return false;
}
