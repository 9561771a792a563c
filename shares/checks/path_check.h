// Whether a folder may be shared: absolute, without "..", an existing
// folder, and neither a system folder nor inside one (what it resolves to
// counts, so a link cannot lead there).
#pragma once

#include <string>

namespace shares {

// "" when `path` may be shared, else the reason.
std::string PathRefusal(const std::string& path);

}  // namespace shares
