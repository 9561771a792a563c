// A refused login takes its time (the login check waits out a fixed delay
// so that its timing tells nothing), and it waits on a thread of the
// logins' own. Left unbounded, a burst of logins at any names would hold
// every one of them; so only a few logins are checked at once and the
// others are told at once to come back shortly.
#pragma once

#include <atomic>

namespace zevo::server {

class LoginSlots {
 public:
  explicit LoginSlots(int slots) : free_(slots) {}

  // Takes a slot; false when all are in use.
  bool TryTake();
  void Give();

 private:
  std::atomic<int> free_;
};

// Holds a slot for its lifetime when it got one.
class LoginSlot {
 public:
  explicit LoginSlot(LoginSlots& slots) : slots_(slots), held_(slots.TryTake()) {}
  ~LoginSlot() {
    if (held_) slots_.Give();
  }
  LoginSlot(const LoginSlot&) = delete;
  LoginSlot& operator=(const LoginSlot&) = delete;
  bool held() const { return held_; }

 private:
  LoginSlots& slots_;
  const bool held_;
};

}  // namespace zevo::server
