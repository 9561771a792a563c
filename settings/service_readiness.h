// Before a set writes anything, every daemon it may act on must be one the
// system library can act on now (its unit not masked, room for the
// action's records): a set that wrote the files and then could not restart
// or reload left Samba on the old settings, with nothing to say so later.
#pragma once

#include <json/value.h>

namespace smb {

// The daemons `request` may act on given the `current` document, each asked
// with VLIBServiceCanAct. False, with its line logged, at the first that
// cannot be acted on; the caller records 2002 and writes nothing.
bool ServicesCanActForSet(const Json::Value& request, const Json::Value& current);

}  // namespace smb
