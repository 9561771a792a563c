// The file that keeps the known logins across restarts (an upgrade, a
// restart after a fault), so that the administrator is not a stranger
// after one. It names no user and no address: each pair is an HMAC-SHA256
// under a key of the file's own, with the time of its last success.
//
//   zevo-known-logins 1
//   key <64 hex digits>
//   <64 hex digits> <seconds since the epoch>
//   ...
//
// Written whole to a temporary file beside it (mode 0600, fsynced) and
// renamed over it, so a crash leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zevo::server {

constexpr char kKnownLoginsPath[] = "/var/lib/zevo/known-logins";

struct KnownLoginsFile {
  std::string key;                       // 64 hex digits (RandomToken)
  std::map<std::string, int64_t> pairs;  // the pair's HMAC in hex, its last success
};

// The file at `path`. False, with `*error`, when it is there but cannot be
// read or is not such a file; false with an empty `*error` when it is missing.
bool ReadKnownLogins(const std::string& path, KnownLoginsFile* file, std::string* error);

// Replaces the file at `path` with `file`, atomically.
bool WriteKnownLogins(const std::string& path, const KnownLoginsFile& file, std::string* error);

}  // namespace zevo::server
