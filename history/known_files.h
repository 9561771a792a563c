// The files of the module that a change made outside the host is looked
// for in, and reading them as they are now. /etc/shadow is not one: the
// guest account's password is no setting to show, and passwd changes it.
#pragma once

#include <string>

#include "history/history_database.h"

namespace zevo::history {

// The module's configuration files, as the appliance sees them.
constexpr const char* kOwnedFiles[] = {
    "/etc/samba/smb.conf",
    "/etc/samba/smbinfo.conf",
    "/etc/zevoinfo.conf",
};

// A file as the known state holds it, its hash and chunks made from
// `content` (a missing file has neither).
KnownState::File KnownFile(std::string path, bool present, std::string content);

// The owned files' bytes now (`settings` left null). False with `*error`
// when one exists but cannot be read.
bool ReadOwnedFiles(KnownState* now, std::string* error);

// Whether the files of `a` and `b` hold the same bytes (by their hashes).
bool SameFiles(const KnownState& a, const KnownState& b);

}  // namespace zevo::history
