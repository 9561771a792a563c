// The accounts whose password `zevo-api passwd` sets: only those that the
// administration page's login can take. A password set for any other would
// change an account the page never admits (root among them) for nothing.
#pragma once

#include <string>

namespace zevo::cli {

// The uids that the login's PAM file (etc/pam.d/zevo-admin) admits.
constexpr unsigned kLowestLoginUid = 1000;
constexpr unsigned kHighestLoginUid = 59999;

// Why the login would never take `user`, an existing account; "" when it
// may.
std::string LoginRefusal(const std::string& user);

}  // namespace zevo::cli
