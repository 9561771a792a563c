// Writing one account's entry of a shadow(5) file:
//   name:password:lastchange:min:max:warn:inactive:expire:reserved
// under the password-file lock, keeping every other entry byte for byte, and
// replacing the file atomically: root becomes its owner, its group stays and
// its mode keeps no bit beyond 0640.
#pragma once

#include <string>

namespace zevo::syslib {

// What to change in one entry; fields not set keep their old values.
struct ShadowChange {
  bool setPassword = false;
  std::string password;  // in the clear; "" for an empty password
  bool setExpiry = false;
  long expiryDay = -1;   // days since 1970-01-01; -1: never
};

// The same change with the password already in its stored form.
struct ShadowUpdate {
  bool setPassword = false;
  std::string passwordField;  // crypt(3) hash, or "" for an empty password
  bool setExpiry = false;
  long expiryDay = -1;
};

struct PasswordFiles {
  std::string shadow;    // e.g. /etc/shadow
  std::string lock;      // e.g. /etc/.pwd.lock, the file that lckpwdf(3) locks
  int lockTimeoutMs;     // how long to wait for the lock
};

// True for a name that can stand in the first field: not empty, no ":",
// no line break, no NUL.
bool ValidAccountName(const std::string& name);

// The stored form of a password: "" for "", else a crypt(3) hash with a
// fresh random salt (yescrypt, or SHA-512 where yescrypt is missing). Never
// the clear text. False (last error recorded) when hashing fails.
bool HashPassword(const std::string& password, std::string* stored);

// `shadowText` with the entry of `name` changed by `update`; a missing entry
// is added at the end with the defaults of useradd(8). A changed password
// sets the last-change field to `today`.
std::string ApplyShadowUpdate(const std::string& shadowText, const std::string& name,
                              const ShadowUpdate& update, long today);

// Hashes the password, takes the lock, rewrites the entry of `name` and
// releases the lock. False (last error recorded) on any failure, the file
// then unchanged; kErrLocked when the lock is not had in time.
bool UpdateShadowEntry(const PasswordFiles& files, const std::string& name,
                       const ShadowChange& change);

}  // namespace zevo::syslib
