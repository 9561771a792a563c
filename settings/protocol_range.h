// What the protocol step of versions 1 and 2 writes, shared with the check
// of the range a set would leave.
#pragma once

#include <json/value.h>

namespace smb {

// The level Samba runs for "max protocol" or "min protocol" of smb.conf: the
// entry through the protocol level table when it is there (a value the table
// does not hold gives `fallback`), else Samba's default.
int StoredProtocolLevel(const char* confKey, int fallback);

// The "max protocol" value that a version 1 request writes, or null when it
// writes none (the flag is not carried).
const char* Version1Maximum(const Json::Value& request);
// The same for version 2: null also when the new maximum equals the current
// one, which is then not written again.
const char* Version2Maximum(const Json::Value& request, const Json::Value& current);

}  // namespace smb
