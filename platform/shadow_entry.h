// Changing one account's entry of the shadow file: what `zevo-api passwd`
// asks of the system library. The entry changes under the password-file
// lock, every other entry stays byte for byte, and the file is replaced
// atomically: root becomes its owner, its group stays and its mode keeps no
// bit beyond 0640.
#pragma once

#include <string>

namespace zevo::platform {

// What to change in one entry; fields not set keep their old values.
struct ShadowChange {
  bool setPassword = false;
  std::string password;  // in the clear; "" for an empty password
  bool setExpiry = false;
  long expiryDay = -1;   // days since 1970-01-01; -1: never
};

struct PasswordFiles {
  std::string shadow;    // e.g. /etc/shadow
  std::string lock;      // e.g. /etc/.pwd.lock, the file that lckpwdf(3) locks
  int lockTimeoutMs;     // how long to wait for the lock
};

// True for a name that can stand in the first field: not empty, no ":",
// no line break, no NUL.
bool ValidAccountName(const std::string& name);

// Hashes the password (a crypt(3) hash with a fresh random salt, never the
// clear text), takes the lock, rewrites the entry of `name` (added with the
// defaults of useradd(8) when missing) and releases the lock. False, with
// the last error recorded (platform/last_error.h), on any failure, the file
// then unchanged; kErrLocked when the lock is not had in time.
bool UpdateShadowEntry(const PasswordFiles& files, const std::string& name,
                       const ShadowChange& change);

}  // namespace zevo::platform
