// The logged-in sessions: who, their CSRF token, and when they expire.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zevo::server {

struct Session {
  std::string user;
  std::string csrfToken;
  std::string shadow;  // the fingerprint of the user's shadow entry at the login
};

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;

  // Sessions end after `idle` without a request and after `lifetime` in any case.
  SessionStore(std::chrono::seconds idle, std::chrono::seconds lifetime);

  // Starts a session for `user`, whose shadow entry had the fingerprint
  // `shadow` (shadow_fingerprint.h); returns its id (never logged or shown
  // but in the cookie). Ends the oldest session when kMaxSessions are open.
  std::string Start(const std::string& user, const std::string& shadow, Session* session);

  // Whether `id` is a live session of `user`; its idle time is not touched.
  bool Holds(const std::string& id, const std::string& user);

  // The user of the live session `id`, its idle time not touched; nullopt
  // when there is none.
  std::optional<std::string> UserOf(const std::string& id);

  // The live session of `id`, whose idle time starts anew; nullopt when
  // there is none or it has expired (it is then forgotten).
  std::optional<Session> Use(const std::string& id);

  void End(const std::string& id);

 private:
  struct Entry {
    Session session;
    Clock::time_point started;
    Clock::time_point lastUsed;
  };
  bool Expired(const Entry& entry, Clock::time_point now) const;
  void ForgetExpired(Clock::time_point now);  // mutex_ held

  // Enough for every administrator's browsers; bounds the memory that
  // repeated logins can take.
  static constexpr size_t kMaxSessions = 256;

  const std::chrono::seconds idle_;
  const std::chrono::seconds lifetime_;
  std::mutex mutex_;
  std::map<std::string, Entry> sessions_;
};

}  // namespace zevo::server
