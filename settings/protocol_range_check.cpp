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

// Version 3: each side is the request's level when carried, else the
// current one. A level the protocol step cannot read or does not know
// leaves the side unknown; that step then reports it as it always has.
void Version3Range(const Json::Value& request, const Json::Value& current, RangeEnd& min,
                   RangeEnd& max) {
  const Json::Value& maxValue = request["smb_max_protocol"];
  if (maxValue.isNull()) {
    max = smb::FindProtocolLevel(current["smb_max_protocol"].asInt());
  } else if (maxValue.isInt()) {
    max = smb::FindProtocolLevel(maxValue.asInt());
  }
  if (!request.isMember("smb_min_protocol")) {
    min = smb::FindProtocolLevel(current["smb_min_protocol"].asInt());
  } else if (request["smb_min_protocol"].isInt()) {
    min = smb::FindProtocolLevel(request["smb_min_protocol"].asInt());
  }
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
      if (!request.isMember("smb_max_protocol") && !request.isMember("smb_min_protocol")) {
        return true;
      }
      Version3Range(request, current, min, max);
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
