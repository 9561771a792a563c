// One minute of the file service as the server saw it: the clients and the
// files they held open, whether each Samba daemon ran, and how many module
// calls the server answered in that minute and how many of them it refused.
#pragma once

#include <cstdint>

#include "profiles/smb/smb_profile.h"

namespace zevo::samples {

// The daemons a sample follows, in the order of their columns: the file
// service's, which the ring's columns were made for.
inline constexpr const auto& kSampledServices = profiles::smb::kSmbDaemons;
constexpr int kServiceCount = 3;
static_assert(sizeof kSampledServices / sizeof kSampledServices[0] == kServiceCount,
              "one column per sampled daemon");

// A figure the status could not tell (smbstatus did not answer).
constexpr std::int64_t kUnknown = -1;

struct Sample {
  std::int64_t time = 0;              // the minute it was taken, seconds since the epoch
  std::int64_t sessions = kUnknown;   // clients connected
  std::int64_t openFiles = kUnknown;  // files they held open
  // Per kSampledServices: 1 running, 0 not running, kUnknown not told.
  std::int64_t services[kServiceCount] = {kUnknown, kUnknown, kUnknown};
  std::int64_t calls = 0;     // module calls answered in the minute before
  std::int64_t refusals = 0;  // of those, the ones the module refused or failed
};

}  // namespace zevo::samples
