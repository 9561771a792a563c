// What a session remembers of the shadow entry its user logged in with: a
// digest of the password hash and of the date of its last change, so that
// any change of either (a new password by any tool, a lock with `usermod
// -L`, an expiry forced with `chage -d 0`) is seen, and the hash itself is
// never kept. Beside it, the dates that end the account's logins: its
// expiry (sp_expire) and its password's (the last change and sp_max), which
// move with the days and not with the file.
#pragma once

#include <climits>
#include <string>

namespace zevo::server {

// A day that never comes: a field left empty.
constexpr long kNoDay = LONG_MAX;

// What the login's PAM account check would say of the entry on a given
// day, kept with its fingerprint.
struct ShadowState {
  std::string fingerprint;
  bool locked = false;          // the password field starts with '!' or '*'
  long accountEndsOn = kNoDay;  // the first day the account is expired
  long passwordEndsOn = kNoDay; // the first day its password must change first
};

// The state of a shadow entry's fields (-1 for an empty one, as getspnam
// gives). pam_unix refuses from day sp_expire on, and once more than
// sp_max days passed since the last change (sp_inact only adds a later
// refusal of the same login) or when the last change is 0 (forced).
ShadowState StateOfEntry(const std::string& passwordField, long lastChange, long maxDays,
                         long expireDay);

// The state of `user`'s entry, read through NSS (getspnam_r); of an account
// without an entry, or one that cannot be read, the fingerprint is one of
// the two words below and no day ends it here (PAM refuses its login).
ShadowState ReadShadowState(const std::string& user);

// The day number (days since 1970-01-01 UTC) of now, as PAM counts.
long TodayUtc();

// Of an account without a shadow entry, and of one that cannot be read.
constexpr char kNoShadowEntry[] = "none";
constexpr char kUnreadableShadow[] = "unreadable";

// The fingerprint of an entry's password field and last-change field.
std::string FingerprintOf(const std::string& passwordField, long lastChange);

}  // namespace zevo::server
