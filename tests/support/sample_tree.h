// Fresh copies of the sample appliance tree (sample/tree), for the harness,
// for tests that run zevo-api on a tree of their own, for the benchmarks and
// for the fuzz target.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"

namespace zevo::test {

// Copies the sample tree into a new folder under `parent` and returns the
// folder's path; "" with *error on failure (nothing left behind). The copy
// gets the modes that git cannot keep (SetSampleTreeModes).
std::string CopySampleTree(std::string* error, const std::string& parent = "/tmp");

// Gives a copy of the sample tree at `root` the modes git cannot keep: the
// "public" share's folder 1777, /etc/shadow 0640. False with *error on failure.
bool SetSampleTreeModes(const std::string& root, std::string* error);

// Rewrites the copy's control files of "samba", "nmbd" and "winbindd" to run
// the placeholder daemon, which writes the same pid file as the real daemon
// and journals what it is sent to /var/log/zevo/<service>.journal.
bool UsePlaceholderDaemons(const std::string& root, std::string* error);

// The file `path` (an appliance path, "/etc/samba/smb.conf") as the sample
// tree has it; "" when it has none.
std::string SampleFile(const std::string& path);

}  // namespace zevo::test
