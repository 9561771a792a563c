// Membership of the administrators' group, read from the account database
// (NSS: /etc/passwd and /etc/group, or whatever nsswitch.conf names).
#pragma once

#include <sys/types.h>

#include <string>

namespace zevo::server {

constexpr char kAdministratorsGroup[] = "administrators";

// True when `user` exists and "administrators" is its primary group or one
// of its supplementary groups. False when the user or the group is missing
// or the database cannot be read.
bool IsAdministrator(const std::string& user);

// The account's uid; false when there is no such account or the database
// cannot be read.
bool AccountUid(const std::string& user, uid_t* uid);

}  // namespace zevo::server
