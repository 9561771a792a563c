// The tokens for automation: /etc/zevo/tokens, only root reads it. One line
// a token, its fields separated by tabs: name, user, the SHA-256 of the
// token (never the token), created, expires (0: never) and last used (0:
// never), in seconds since the epoch. `zevo-api token` and the server
// change it under one lock (the file's name with ".lock", flock), through
// a temporary file renamed over it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zevo::server {

constexpr char kTokenFile[] = "/etc/zevo/tokens";

struct ApiToken {
  std::string name;  // unique; letters, digits, "-", "_", "."
  std::string user;
  std::string digest;  // Sha256Hex of the token
  long long created = 0;
  long long expires = 0;   // 0: never
  long long lastUsed = 0;  // 0: never
};

// A name a token may have: 1 to 64 of letters, digits, "-", "_" and ".".
bool ValidTokenName(const std::string& name);

// Reads the file; a missing one holds no tokens. A line that does not
// parse is skipped and named in `*error`, the others read.
bool ReadTokens(const std::string& path, std::vector<ApiToken>* tokens, std::string* error);

// Reads the tokens under the lock, lets `change` edit them (false: write
// nothing) and writes them back, mode 0600. False with `*error` when the
// file cannot be read, locked or written.
bool ChangeTokens(const std::string& path,
                  const std::function<bool(std::vector<ApiToken>*)>& change, std::string* error);

}  // namespace zevo::server
