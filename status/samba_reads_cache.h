// Samba's check of what it reads, kept while what it read stays the same.
// One testparm run grows with smb.conf (over half a second at 30,000
// shares) while the page asks every 10 s, so its verdict is kept with the
// status (device, inode, size, modification and change times) of smb.conf,
// of every file its parse included and of testparm itself, and testparm
// runs again only when one of them changed. Callers are workers, never the
// event loop; one run at a time, and callers meanwhile wait for its verdict.
#pragma once

#include <json/value.h>

#include <chrono>

#include "status/samba_reads.h"

namespace zevo::status {

// The kernel stamps change times from a clock that ticks coarsely, and some
// file systems keep whole seconds: a file changed within this time before
// the run could change again without a new stamp, so such a verdict is not
// kept.
constexpr std::chrono::nanoseconds kSambaReadsRacyWindow = std::chrono::seconds(2);

// As SambaReads, from the kept verdict while it still holds. `racyWindow`
// is for tests only.
Json::Value KeptSambaReads(const SambaReadsSources& sources,
                           std::chrono::nanoseconds racyWindow = kSambaReadsRacyWindow);

// How many times KeptSambaReads ran testparm in this process; lets a test
// tell a kept verdict from a fresh one.
unsigned long SambaReadsRuns();

}  // namespace zevo::status
