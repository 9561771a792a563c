// Reading a whole file.
#pragma once

#include <string>

namespace zevo::test {

// The bytes of the file at `path` into *text; false when it cannot be
// opened or read (*text is then left as it was).
bool ReadWholeFile(const std::string& path, std::string* text);

// The bytes of the file at `path`, or `missing` when it cannot be read.
std::string FileText(const std::string& path, const std::string& missing = "");

}  // namespace zevo::test
