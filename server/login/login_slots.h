// A refused login takes its time (the login check waits out a fixed delay
// so that its timing tells nothing), and it waits on a thread of the
// logins' own. Left unbounded, a burst of logins at any names would hold
// every one of them and keep the administrator out; so only a few logins
// are checked at once, and no more than a couple from any one client
// address, so that one client alone never takes them all. The others are
// told at once to come back shortly.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace zevo::server {

class LoginSlots {
 public:
  // Logins checked from one client address at once.
  static constexpr int kPerAddress = 2;

  enum class Take { kTaken, kAddressBusy, kAllBusy };

  explicit LoginSlots(int slots, int perAddress = kPerAddress)
      : free_(slots), perAddress_(perAddress) {}

  // Takes a slot for a login from `address`.
  Take TryTake(const std::string& address);
  // Gives back a slot that TryTake gave `address`.
  void Give(const std::string& address);

 private:
  std::mutex mutex_;
  int free_;
  const int perAddress_;
  std::map<std::string, int> taken_;  // by address, only while above 0
};

// Holds a slot for its lifetime when it got one.
class LoginSlot {
 public:
  LoginSlot(LoginSlots& slots, std::string address)
      : slots_(slots), address_(std::move(address)), take_(slots.TryTake(address_)) {}
  ~LoginSlot() {
    if (held()) slots_.Give(address_);
  }
  LoginSlot(const LoginSlot&) = delete;
  LoginSlot& operator=(const LoginSlot&) = delete;
  bool held() const { return take_ == LoginSlots::Take::kTaken; }
  LoginSlots::Take take() const { return take_; }

 private:
  LoginSlots& slots_;
  const std::string address_;
  const LoginSlots::Take take_;
};

}  // namespace zevo::server
