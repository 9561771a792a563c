// Change notifications for the account files (inotify on their folders),
// so that a request learns whether any of them changed with one
// non-blocking read instead of four stat calls. The kernel queues an event
// within the writing call itself, so a change made before a Poll is seen by
// it, whichever mount namespace or tool made it. Where the watch cannot be
// set up, or once it is lost (its folder gone, the queue overflowed), it
// says so and the caller falls back to the files' stat (account_files.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/unique_fd.h"
#include "server/login/account_files.h"

namespace zevo::server {

class AccountWatch {
 public:
  // No watch at all when `enabled` is false.
  AccountWatch(const AccountFiles& files, bool enabled);
  AccountWatch(const AccountWatch&) = delete;
  AccountWatch& operator=(const AccountWatch&) = delete;

  // Reads what the kernel queued. False when the watch is not (or no longer)
  // usable; else true with `*generation`, which moved since the previous
  // Poll when one of the files changed. Not for several threads at once.
  bool Poll(uint64_t* generation);

 private:
  base::UniqueFd fd_;
  std::set<std::string> names_;  // the files' names within their folders
  uint64_t generation_ = 0;
};

}  // namespace zevo::server
