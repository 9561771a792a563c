// The SMB dialect levels that the API's protocol keys carry, with the values
// Samba's "max protocol" and "min protocol" take for them and the names
// people see in the event log.
#pragma once

namespace smb {

struct ProtocolLevel {
  int level;                // what smb_max_protocol / smb_min_protocol carry
  const char* confValue;    // the value in /etc/samba/smb.conf
  const char* displayName;  // how the level is named to people
};

// Ascending levels, ended by the row whose level is kProtocolLevelEnd.
extern const ProtocolLevel kProtocolLevels[];
constexpr int kProtocolLevelEnd = -1;

// The range a document of the level range (version 3) reports when smb.conf
// says nothing.
constexpr int kLowestProtocolLevel = 0;   // "NT1"
constexpr int kHighestProtocolLevel = 3;  // "SMB3"

// The row whose smb.conf value is exactly `confValue` (case-sensitive), or
// null when no row has it.
const ProtocolLevel* FindProtocolLevelByConfValue(const char* confValue);
// The level Samba serves for one of its own protocol names (any case, as
// its defaults spell them: "SMB2_02", "SMB3_11", "NT1"): the highest row
// at or below it. Null for a name Samba would not take.
const ProtocolLevel* FindProtocolLevelBySambaName(const char* sambaName);
// The row of `level`, or null when the table has no such level.
const ProtocolLevel* FindProtocolLevel(int level);

}  // namespace smb
