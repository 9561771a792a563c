// Call ids: a counter of the process from a random start. One process never
// hands out the same id twice; two processes (a server and a call on the
// command line) start far apart, so their ids do not meet in practice. The
// kernel's generator is asked once, not on every call, and a kernel that
// will not answer (no getrandom, a filter that refuses it) costs the start's
// randomness, never a call: the start is then mixed from the clocks, the
// process id and an address.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zevo::calllog {

class CallIdSource {
 public:
  CallIdSource();
  // The next id: 16 lower-case hex digits. Safe from many threads at once.
  std::string Next();
  // Whether the start came from the kernel's generator.
  bool seededByKernel() const { return seededByKernel_; }

 private:
  bool seededByKernel_ = false;
  std::atomic<std::uint64_t> next_;
};

// 16 lower-case hex digits of `value`, most significant first.
std::string HexId(std::uint64_t value);

}  // namespace zevo::calllog
