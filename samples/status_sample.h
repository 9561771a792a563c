// A sample made from the status (status/appliance_status.h) and the
// server's counts of calls.
#pragma once

#include <json/value.h>

#include <cstdint>

#include "samples/sample.h"

namespace zevo::samples {

// The minute of `now` (seconds since the epoch), the clients and files of
// `status` when smbstatus told them, and each followed daemon's running
// state as `status` lists it.
Sample SampleOfStatus(const Json::Value& status, std::int64_t now, std::int64_t calls,
                      std::int64_t refusals);

}  // namespace zevo::samples
