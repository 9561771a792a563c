// What the protocol step of the switch styles (versions 1 and 2) writes,
// shared with the check of the range a set would leave.
#pragma once

#include <json/value.h>

namespace smb {

// The level Samba runs for "max protocol" or "min protocol" of smb.conf: the
// entry through the protocol level table when it is there (a value the table
// does not hold gives `fallback`), else Samba's default.
int StoredProtocolLevel(const char* confKey, int fallback);

// The "max protocol" value that a request of the one switch writes, or null
// when it writes none (the switch is not carried).
const char* OneSwitchMaximum(const Json::Value& request);
// The same for the two switches: null also when the new maximum equals the
// current one, which is then not written again.
const char* TwoSwitchesMaximum(const Json::Value& request, const Json::Value& current);

}  // namespace smb
