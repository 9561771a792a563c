// The parameters in Samba's configuration files that this Samba does not
// know, with the file and line of each: Samba ignores them, so a setting
// written there has no effect. testparm's own parse decides which names are
// unknown; the files are then read for where each stands.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::status {

// [{"file":F,"line":N,"parameter":NAME}, ...] in the order of the files as
// smb.conf includes them; [] when testparm's log (`testparmLog`) names no
// unknown parameter.
Json::Value UnknownParameters(const std::string& smbConf, const std::string& testparmLog);

}  // namespace zevo::status
