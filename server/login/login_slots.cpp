/*
 * Counts free slots in all and taken slots per address, both under one mutex.
 */
#include "server/login/login_slots.h"

namespace zevo::server {

LoginSlots::Take LoginSlots::TryTake(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = taken_.find(address);
  const int fromAddress = found == taken_.end() ? 0 : found->second;
  // Tested first, so an address at its own limit gets kAddressBusy even when no slot is free.
  if (fromAddress >= perAddress_) return Take::kAddressBusy;
  if (free_ <= 0) return Take::kAllBusy;
  --free_;
  ++taken_[address];
  return Take::kTaken;
}

void LoginSlots::Give(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++free_;
  auto found = taken_.find(address);
  if (found != taken_.end() && --found->second <= 0) taken_.erase(found);
}

}  // namespace zevo::server
