// A refused login takes its time (its reply waits out a fixed delay so that
// its timing tells nothing), and its password check costs memory and CPU
// (a yescrypt hash takes about 16 MB). Two bounds keep a crowd of logins
// from keeping the administrator out:
//   - per client address, logins in progress, their reply's delay included:
//     a client cannot have more than a couple going at once, so it cannot
//     queue up checks faster than their delay lets it;
//   - the checks themselves (the password through PAM): a slot is held only
//     while one runs, never during the delay. Strangers share a few slots;
//     a few more are kept for known logins (an address where the user
//     logged in recently, or a browser holding a session of that user), so
//     strangers holding every slot of theirs never turn the administrator
//     away. The memory of checks is bounded by the slots.
// Logins over a bound are told at once to come back shortly.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zevo::server {

class LoginSlots {
 public:
  using Clock = std::chrono::steady_clock;

  struct Sizes {
    int strangers = 4;   // checks at once of logins not known
    int known = 2;       // more checks at once, for known logins only
    int perAddress = 2;  // logins in progress from one client address
  };

  explicit LoginSlots(const Sizes& sizes) : sizes_(sizes) {}

  // A login from `address` begins; false when the address has perAddress going.
  bool EnterAddress(const std::string& address, Clock::time_point now = Clock::now());
  // That login is over once `until` has passed (when its reply goes out).
  void LeaveAddress(const std::string& address, Clock::time_point until);

  // A password check begins: false when no slot is free for it.
  bool TakeCheck(bool known);
  void GiveCheck();

  int checksRunning();

 private:
  struct Address {
    int running = 0;                        // logins not yet decided
    std::vector<Clock::time_point> waiting;  // decided, their reply held until then
  };
  const Sizes sizes_;
  std::mutex mutex_;
  int checks_ = 0;
  std::map<std::string, Address> addresses_;  // only while a login of theirs is in progress
};

// A login's place among its address's, for its lifetime; the reply's delay
// (until) keeps it taken beyond.
class AddressPlace {
 public:
  AddressPlace(LoginSlots& slots, std::string address)
      : slots_(slots), address_(std::move(address)), held_(slots.EnterAddress(address_)) {}
  ~AddressPlace() {
    if (held_) slots_.LeaveAddress(address_, until_);
  }
  AddressPlace(const AddressPlace&) = delete;
  AddressPlace& operator=(const AddressPlace&) = delete;
  bool held() const { return held_; }
  void HoldUntil(LoginSlots::Clock::time_point until) { until_ = until; }

 private:
  LoginSlots& slots_;
  const std::string address_;
  const bool held_;
  LoginSlots::Clock::time_point until_{};
};

// A check slot for its lifetime when it got one.
class CheckSlot {
 public:
  CheckSlot(LoginSlots& slots, bool known) : slots_(slots), held_(slots.TakeCheck(known)) {}
  ~CheckSlot() { Give(); }
  CheckSlot(const CheckSlot&) = delete;
  CheckSlot& operator=(const CheckSlot&) = delete;
  bool held() const { return held_; }
  // Given back before the end of the slot's scope: once the check is over.
  void Give() {
    if (held_) slots_.GiveCheck();
    held_ = false;
  }

 private:
  LoginSlots& slots_;
  bool held_;
};

}  // namespace zevo::server
