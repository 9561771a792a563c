// One look at each file for a call that only reads. A get asks the system
// library about smb.conf five times and zevoinfo.conf three times; each
// question would look at the file's status again. While a look lives on a
// thread, the library looks at each file once and answers the call's later
// questions about it from that look, as one snapshot of the files; its own
// writes end the snapshot. Meant for calls that change nothing and wait for
// no one (get): a call that waits for another process to change a file
// must not hold one.
#pragma once

#include <memory>

namespace zevo::platform {

class CallLook {
 public:
  virtual ~CallLook() = default;
};

// The calling thread's look while the result lives; one inside another is
// part of the outer one.
std::unique_ptr<CallLook> StartCallLook();

}  // namespace zevo::platform
