// What a session remembers of the shadow entry its user logged in with: a
// digest of the password hash and of the date of its last change, so that
// any change of either (a new password by any tool, a lock with `usermod
// -L`, an expiry forced with `chage -d 0`) is seen, and the hash itself is
// never kept.
#pragma once

#include <string>

namespace zevo::server {

// Of an account without a shadow entry, and of one that cannot be read.
constexpr char kNoShadowEntry[] = "none";
constexpr char kUnreadableShadow[] = "unreadable";

// The fingerprint of `user`'s entry, read through NSS (getspnam_r): a
// SHA-256 in hex, or one of the two words above.
std::string ShadowFingerprint(const std::string& user);

// The fingerprint of an entry's password field and last-change field.
std::string FingerprintOf(const std::string& passwordField, long lastChange);

}  // namespace zevo::server
