#include "server/tokens/bearer_tokens.h"

#include "base/server_log.h"
#include "server/login/random_token.h"
#include "server/login/sha256_hex.h"

namespace zevo::server {
namespace {

bool SameStatus(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void BearerTokens::ReloadIfChanged() {
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) {
    tokens_.clear();
    read_ = false;
    return;
  }
  if (read_ && SameStatus(now, seen_)) return;
  std::string error;
  if (!ReadTokens(path_, &tokens_, &error)) tokens_.clear();
  if (!error.empty()) base::LogServer(error);
  seen_ = now;
  read_ = true;
}

std::optional<std::string> BearerTokens::UserOf(const std::string& token, std::time_t now) {
  const std::string digest = Sha256Hex(token);
  std::optional<std::string> user;
  bool write = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ReloadIfChanged();
    for (ApiToken& known : tokens_) {
      if (!TokensEqual(known.digest, digest)) continue;
      if (known.expires != 0 && known.expires <= now) break;
      user = known.user;
      write = now - known.lastUsed >= kLastUseGrainSeconds;
      known.lastUsed = now;
      if (write) unwritten_[known.name] = now;
    }
  }
  if (write) WriteLastUses();
  return user;
}

void BearerTokens::WriteLastUses() {
  std::map<std::string, long long> uses;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uses.swap(unwritten_);
  }
  std::string error;
  const bool written = ChangeTokens(path_, [&uses](std::vector<ApiToken>* tokens) {
    bool changed = false;
    for (ApiToken& token : *tokens) {
      const auto use = uses.find(token.name);
      if (use == uses.end() || use->second <= token.lastUsed) continue;
      token.lastUsed = use->second;
      changed = true;
    }
    return changed;
  }, &error);
  if (!written) base::LogServer("cannot note the last use of tokens: " + error);
}

std::vector<ApiToken> BearerTokens::Of(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  ReloadIfChanged();
  std::vector<ApiToken> found;
  for (ApiToken token : tokens_) {
    if (!user.empty() && token.user != user) continue;
    token.digest.clear();
    found.push_back(token);
  }
  return found;
}

bool BearerTokens::Revoke(const std::string& user, const std::string& name, std::string* error) {
  bool removed = false;
  const bool written = ChangeTokens(path_, [&](std::vector<ApiToken>* tokens) {
    for (auto it = tokens->begin(); it != tokens->end(); ++it) {
      if (it->name != name || (!user.empty() && it->user != user)) continue;
      tokens->erase(it);
      removed = true;
      return true;
    }
    return false;
  }, error);
  if (written && !removed) *error = "no token " + name;
  return written && removed;
}

}  // namespace zevo::server
