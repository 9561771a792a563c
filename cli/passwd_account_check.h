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

// Whether the account `user` is in /etc/passwd (through the system library).
bool AccountExists(const std::string& user);

// Why a secret for `user`'s login (a one-time code, a token) would be of no
// use: not an account name, no such account, or LoginRefusal's reason; "".
std::string LoginSecretRefusal(const std::string& user);

}  // namespace zevo::cli
