// The system library's shadow entry (platform/shadow_entry.h) and its parts.
// Writing one account's entry of a shadow(5) file:
//   name:password:lastchange:min:max:warn:inactive:expire:reserved
// under the password-file lock, keeping every other entry byte for byte, and
// replacing the file atomically: root becomes its owner, its group stays and
// its mode keeps no bit beyond 0640.
#pragma once

#include <string>

#include "platform/shadow_entry.h"

namespace zevo::syslib {

using platform::PasswordFiles;
using platform::ShadowChange;
using platform::UpdateShadowEntry;
using platform::ValidAccountName;

// The same change with the password already in its stored form.
struct ShadowUpdate {
  bool setPassword = false;
  std::string passwordField;  // crypt(3) hash, or "" for an empty password
  bool setExpiry = false;
  long expiryDay = -1;
};

// The stored form of a password: "" for "", else a crypt(3) hash with a
// fresh random salt (yescrypt, or SHA-512 where yescrypt is missing). Never
// the clear text. False (last error recorded) when hashing fails.
bool HashPassword(const std::string& password, std::string* stored);

// `shadowText` with the entry of `name` changed by `update`; a missing entry
// is added at the end with the defaults of useradd(8). A changed password
// sets the last-change field to `today`.
std::string ApplyShadowUpdate(const std::string& shadowText, const std::string& name,
                              const ShadowUpdate& update, long today);

}  // namespace zevo::syslib
