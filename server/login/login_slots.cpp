#include "server/login/login_slots.h"

namespace zevo::server {

bool LoginSlots::TryTake() {
  int free = free_.load();
  while (free > 0) {
    if (free_.compare_exchange_weak(free, free - 1)) return true;
  }
  return false;
}

void LoginSlots::Give() { ++free_; }

}  // namespace zevo::server
