/*
 * Holds half-finished logins in a map under the digest of their token, so the token itself is not
 * stored. Keep hands out a token and Take trades it for the login; both first move expired entries
 * out. Separately, SawPrompt stores the latest prompt and DecoyFor adapts it to another name. One
 * mutex guards all of this.
 */
#include "server/login/login_steps.h"

#include "server/login/random_token.h"
#include "server/login/sha256_hex.h"

namespace zevo::server {

void LoginSteps::TakeExpired(Clock::time_point now, Entries* gone) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expires > now) {
      ++it;
      continue;
    }
    // The iterator steps on before its node leaves the map. The node moves whole, so no login is
    // destroyed here.
    gone->insert(entries_.extract(it++));
  }
}

// With the default sizes, 12 waiting strangers shut out a thirteenth, while known logins still fit
// until 16 wait in all. The bound per address holds for known logins too.
bool LoginSteps::Fits(const std::string& address, bool known) const {
  int fromAddress = 0;
  int strangers = 0;
  for (const auto& [digest, entry] : entries_) {
    if (entry.login->address == address) ++fromAddress;
    if (!entry.known) ++strangers;
  }
  if (fromAddress >= sizes_.perAddress) return false;
  if (static_cast<int>(entries_.size()) >= sizes_.strangers + sizes_.known) return false;
  return known || strangers < sizes_.strangers;
}

std::string LoginSteps::Keep(PendingLogin pending, bool known, Clock::time_point now) {
  // Declared before the lock and so destroyed after it: ending the expired dialogs does not hold
  // up other logins. The same goes for a login that finds no room.
  Entries gone;
  auto login = std::make_unique<PendingLogin>(std::move(pending));
  std::string token = RandomToken();
  std::lock_guard<std::mutex> lock(mutex_);
  TakeExpired(now, &gone);
  if (!Fits(login->address, known)) return "";
  entries_.emplace(Sha256Hex(token), Entry{std::move(login), known, now + sizes_.lifetime});
  return token;
}

std::unique_ptr<PendingLogin> LoginSteps::Take(const std::string& token,
                                               const std::string& address,
                                               Clock::time_point now) {
  Entries gone;
  const std::string digest = Sha256Hex(token);
  std::lock_guard<std::mutex> lock(mutex_);
  // Expired entries leave first, so the search below can only find a live login.
  TakeExpired(now, &gone);
  const auto it = entries_.find(digest);
  if (it == entries_.end() || it->second.login->address != address) return nullptr;
  std::unique_ptr<PendingLogin> login = std::move(it->second.login);
  entries_.erase(it);
  return login;
}

// Expired logins count until the next Keep or Take moves them out.
int LoginSteps::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(entries_.size());
}

void LoginSteps::SawPrompt(const std::string& user, const LoginStep& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastPrompt_ = step;
  // The messages belonged to one user's login and must not be shown to another.
  lastPrompt_->messages.clear();
  lastPromptUser_ = user;
}

std::optional<LoginStep> LoginSteps::DecoyFor(const std::string& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lastPrompt_) return std::nullopt;
  LoginStep decoy = *lastPrompt_;
  const std::string::size_type at = decoy.prompt.find(lastPromptUser_);
  // "Code for ann:" seen for ann becomes "Code for bob:" for bob; a prompt without the name stays
  // as it is. An empty name would be found at 0 and put the new one in front of the prompt.
  if (!lastPromptUser_.empty() && at != std::string::npos) {
    decoy.prompt.replace(at, lastPromptUser_.size(), user);
  }
  return decoy;
}

}  // namespace zevo::server
