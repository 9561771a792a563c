// What each version of the API carries in its settings document, one row a
// version. Get and set find their version's row once, at the start of the
// call, and every step that differs between versions reads it from there;
// a version without a row is refused before anything is read or written.
#pragma once

namespace smb {

// How a version's document carries Samba's protocol range.
enum class ProtocolStyle {
  kOneSwitch,    // enable_smb2_and_large_mtu: the highest protocol NT1 or SMB2_10
  kTwoSwitches,  // enable_smb2 and enable_large_mtu: the highest NT1, SMB2 or SMB2_10
  kLevelRange,   // smb_min_protocol and smb_max_protocol: two rows of the level table
};

struct VersionRow {
  int version;                        // 0 ends the table
  ProtocolStyle protocol;
  // smb_encrypt_transport is one of the version's keys. Only with the
  // level range, whose maximum says whether SMB3 (which encryption needs)
  // is served.
  bool encryption;
  // The protocol switches a set tests as booleans before anything is
  // written, ended by null (the level range's keys are tested by the
  // protocol step that uses them).
  const char* const* protocolSwitches;
  int invalidTypeLine;                // the log line of a basic key of the wrong type
};

// The row of `version`, or null when the table has none.
const VersionRow* FindVersionRow(int version);

}  // namespace smb
