// Who a bearer token (Authorization: Bearer TOKEN) stands for: the tokens
// of /etc/zevo/tokens (token_file.h), read again whenever the file's status
// changes, so a token revoked or made by `zevo-api token` counts at the next
// request. A token is found by its digest alone. Its last use is written
// back to the file at most once a minute per token, so a busy automation
// costs no write per request.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/tokens/token_file.h"

namespace zevo::server {

class BearerTokens {
 public:
  static constexpr long long kLastUseGrainSeconds = 60;

  explicit BearerTokens(std::string path = kTokenFile) : path_(std::move(path)) {}

  // The user of `token` when it is a live one (known, not expired at
  // `now`); its last use is noted. nullopt otherwise.
  std::optional<std::string> UserOf(const std::string& token, std::time_t now = std::time(nullptr));

  // The tokens of `user` (every token when `user` is ""), digests cleared.
  std::vector<ApiToken> Of(const std::string& user);

  // Removes `user`'s token `name`; false with `*error` when there is none
  // or the file cannot be changed.
  bool Revoke(const std::string& user, const std::string& name, std::string* error);

 private:
  void ReloadIfChanged();  // mutex_ held
  void WriteLastUses();    // mutex_ not held

  const std::string path_;
  std::mutex mutex_;
  struct stat seen_ {};
  bool read_ = false;
  std::vector<ApiToken> tokens_;
  std::map<std::string, long long> unwritten_;  // last uses by name, not yet in the file
};

}  // namespace zevo::server
