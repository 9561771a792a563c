// Slowing down password guessing, counted two ways, whether or not the
// account exists (a refusal tells nothing about it):
//   - by user name and client address: after `pairFailures` failed logins
//     within the window, that name from that address is refused without a
//     check for the lockout. Checks still running count as failures until
//     they end, so guesses sent in parallel cannot overrun the bound, and a
//     success clears the failures of its own address only. Guessing from one
//     address never locks the name out for another.
//   - by user name across addresses: a stranger's check of a name (a login
//     that is not known, known_logins.h) waits for no other: while one runs,
//     the others are told to come back. Past `nameFailures` within the
//     window, a stranger's check of the name comes at least `nameSpacing`
//     after the name's previous check, so guessing one name from many
//     addresses gets a few checks a minute. A known login is never held back
//     by the name's failures, so the administrator still gets in.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace zevo::server {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Records remembered at most, of each kind: bounds the memory that
  // guessing at many names from many addresses can take.
  static constexpr size_t kMaxRecords = 4096;
  // The retry offered while the checks in flight may still lock the pair:
  // about the time a refused check takes.
  static constexpr long kPendingRetrySeconds = 2;

  struct Limits {
    int pairFailures = 5;                  // per name and address, within the window
    std::chrono::seconds window{5 * 60};   // failures counted over this
    std::chrono::seconds lockout{60};      // refusal of the pair after too many
    int nameFailures = 20;                 // per name across addresses, within the window
    std::chrono::seconds nameSpacing{15};  // between strangers' checks of the name past that
  };

  enum class Refusal {
    kNone,       // admitted
    kPair,       // too many failures of this name from this address
    kNameBusy,   // the name is being checked for another login
    kNameSpaced  // too many failures of this name from everywhere
  };
  struct Admission {
    bool admitted = false;  // false: refused without a check, for retrySeconds
    Refusal refusal = Refusal::kNone;
    long retrySeconds = 0;
  };

  explicit LoginThrottle(const Limits& limits);

  // Whether a login of `user` from `address` may be checked now; `known`
  // for a known login. An admitted check counts as a failure until End is
  // called for it, which every admitted Begin must be.
  Admission Begin(const std::string& user, const std::string& address, bool known,
                  Clock::time_point now = Clock::now());
  // Ends a check that Begin admitted: a failure counts on, a success clears
  // the failures of this name from this address.
  void End(const std::string& user, const std::string& address, bool succeeded,
           Clock::time_point now = Clock::now());
  // Ends a check that Begin admitted without an outcome: PAM asked for
  // more, and the answer's check will be admitted and ended on its own.
  // A login given up between its steps so counts as no guess at all.
  void Pause(const std::string& user, const std::string& address);

 private:
  struct Record {
    std::deque<Clock::time_point> failures;  // within the window, oldest first
    int inFlight = 0;                        // checks begun and not ended
    Clock::time_point lockedUntil{};
    Clock::time_point lastFailure{};
    Clock::time_point lastCheck{};  // of a name: when its latest check began
  };
  template <typename Key>
  using Records = std::map<Key, Record>;
  using PairKey = std::pair<std::string, std::string>;  // name, address

  void ForgetOld(Record* record, Clock::time_point now) const;
  // The record of `key`, made when missing; another goes when the map is full.
  template <typename Key>
  Record& Find(Records<Key>* records, const Key& key, Clock::time_point now);
  static void Fail(Record* record, Clock::time_point now);

  const Limits limits_;
  std::mutex mutex_;
  Records<PairKey> pairs_;
  Records<std::string> names_;
};

}  // namespace zevo::server
