#include "server/login/session_store.h"

#include <algorithm>

#include "server/login/random_token.h"

namespace zevo::server {

SessionStore::SessionStore(std::chrono::seconds idle, std::chrono::seconds lifetime)
    : idle_(idle), lifetime_(lifetime) {}

bool SessionStore::Expired(const Entry& entry, Clock::time_point now) const {
  // Reaching a limit exactly already counts as expired. Use moves only lastUsed, so activity
  // cannot stretch the lifetime.
  return now - entry.lastUsed >= idle_ || now - entry.started >= lifetime_;
}

void SessionStore::ForgetExpired(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it = Expired(it->second, now) ? sessions_.erase(it) : std::next(it);
  }
}

std::string SessionStore::Start(const std::string& user, const std::string& shadow,
                                Session* session) {
  Entry entry;
  entry.session = Session{user, RandomToken(), shadow};
  std::string id = RandomToken();
  const Clock::time_point now = Clock::now();
  entry.started = entry.lastUsed = now;

  std::lock_guard<std::mutex> lock(mutex_);
  ForgetExpired(now);
  if (sessions_.size() >= kMaxSessions) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(),
                                   [](const auto& a, const auto& b) {
                                     return a.second.lastUsed < b.second.lastUsed;
                                   });
    sessions_.erase(oldest);
  }
  *session = entry.session;
  sessions_.emplace(id, std::move(entry));
  return id;
}

std::optional<Session> SessionStore::Use(const std::string& id) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  if (Expired(it->second, now)) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.lastUsed = now;
  return it->second.session;
}

std::optional<std::string> SessionStore::UserOf(const std::string& id) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = sessions_.find(id);
  if (it == sessions_.end() || Expired(it->second, now)) return std::nullopt;
  return it->second.session.user;
}

bool SessionStore::Holds(const std::string& id, const std::string& user) {
  if (id.empty()) return false;
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = sessions_.find(id);
  return it != sessions_.end() && !Expired(it->second, now) && it->second.session.user == user;
}

void SessionStore::End(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(id);
}

}  // namespace zevo::server
