// The logins waiting for their next answer (a one-time code), each under a
// step token: random, good for one answer, from the address that began the
// login, for 2 minutes. Their number is bounded per address and in all, a
// few places kept for known logins, since each holds a PAM conversation
// (and its thread) open.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/login/login_dialog.h"

namespace zevo::server {

struct PendingLogin {
  std::string user;
  std::string address;
  std::string shadow;  // the user's shadow fingerprint, read at the first step
  int step = 1;        // answers given so far, the password's included
  std::unique_ptr<LoginDialog> dialog;
  bool decoy = false;  // stands in for a refused first step: its answer is refused too
};

class LoginSteps {
 public:
  using Clock = std::chrono::steady_clock;

  struct Sizes {
    int strangers = 12;  // logins waiting at once that are not known
    int known = 4;       // more, for known logins only
    int perAddress = 2;  // waiting from one client address
    std::chrono::seconds lifetime{120};
  };

  explicit LoginSteps(const Sizes& sizes) : sizes_(sizes) {}

  // Keeps `pending` and returns its step token (shown to the client once);
  // "" when there is no room, and the login is then dropped.
  std::string Keep(PendingLogin pending, bool known, Clock::time_point now = Clock::now());

  // The login waiting under `token`, taken out (the token is spent), when
  // it is live and `address` began it; null otherwise. A token presented
  // from another address stays for its own client.
  std::unique_ptr<PendingLogin> Take(const std::string& token, const std::string& address,
                                     Clock::time_point now = Clock::now());

  int waiting();

  // A further prompt that PAM asked of `user`. From then on the stack is
  // known to ask more than the password, and a login refused at its first
  // step is asked the same (DecoyFor): otherwise the prompt alone would
  // tell which names have a second factor, so exist, whatever the password.
  void SawPrompt(const std::string& user, const LoginStep& step);
  // The prompt a refused first step of `user` is shown, with that name in
  // place of the one PAM wrote; nullopt while no further prompt was seen.
  std::optional<LoginStep> DecoyFor(const std::string& user);

 private:
  struct Entry {
    std::unique_ptr<PendingLogin> login;
    bool known = false;
    Clock::time_point expires;
  };
  using Entries = std::map<std::string, Entry>;  // by the token's digest

  // Moves the expired entries into `*gone`, to be ended outside the lock.
  void TakeExpired(Clock::time_point now, Entries* gone);  // mutex_ held
  bool Fits(const std::string& address, bool known) const;  // mutex_ held

  const Sizes sizes_;
  std::mutex mutex_;
  Entries entries_;
  std::optional<LoginStep> lastPrompt_;  // with messages cleared
  std::string lastPromptUser_;
};

}  // namespace zevo::server
