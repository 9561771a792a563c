/*
 * Hands out call ids by counting up from a 64-bit start chosen once in the constructor, so Next
 * needs only an atomic increment and a conversion to hex.
 */
#include "calllog/call_id.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace zevo::calllog {
namespace {

// Interrupted reads are asked again, a few times at most.
constexpr int kRandomTries = 4;

// One step of splitmix64: spreads every input bit over the whole word.
std::uint64_t Mix(std::uint64_t value) {
  // Without this addition an input of zero would come out as zero.
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

bool KernelRandom(std::uint64_t* value) {
  for (int tries = 0; tries < kRandomTries; ++tries) {
    // GRND_NONBLOCK makes the call fail rather than wait when the kernel's pool is not ready yet,
    // early after boot.
    const ssize_t got = getrandom(value, sizeof *value, GRND_NONBLOCK);
    if (got == static_cast<ssize_t>(sizeof *value)) return true;
    // Only an interrupted call is repeated; a short read or another error leads to the mixed
    // start.
    if (got >= 0 || errno != EINTR) return false;
  }
  return false;
}

std::uint64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  (void)clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// Without the kernel's generator: what differs between processes.
std::uint64_t MixedStart(const void* address) {
  std::uint64_t start = Mix(Nanoseconds(CLOCK_REALTIME));
  start = Mix(start ^ Nanoseconds(CLOCK_MONOTONIC));
  start = Mix(start ^ static_cast<std::uint64_t>(getpid()));
  return Mix(start ^ reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

std::string HexId(std::uint64_t value) {
  static const char kHex[] = "0123456789abcdef";
  std::string id(16, '0');
  // Fills from the right, four bits at a time: 0x2F gives "000000000000002f".
  for (int digit = 15; digit >= 0; --digit, value >>= 4) id[digit] = kHex[value & 0x0F];
  return id;
}

CallIdSource::CallIdSource() {
  std::uint64_t start = 0;
  seededByKernel_ = KernelRandom(&start);
  if (!seededByKernel_) start = MixedStart(this);
  next_.store(start, std::memory_order_relaxed);
}

// Relaxed order is enough: the atomic addition alone gives each caller a different number, and no
// other data depends on it.
std::string CallIdSource::Next() { return HexId(next_.fetch_add(1, std::memory_order_relaxed)); }

}  // namespace zevo::calllog
