/*
 * Reads the mount table in its own order and returns the first mount point whose unescaped path
 * starts with the folder and a slash.
 */
#include "sandbox/mounts_below.h"

#include <fstream>
#include <sstream>

namespace zevo::sandbox {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes a space, tab, newline or backslash of a path as \OOO.
std::string Unescape(const std::string& field) {
  std::string path;
  for (size_t i = 0; i < field.size(); ++i) {
    // For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
    // after it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

}  // namespace

std::string FirstMountBelow(const std::string& folder) {
  // The slash keeps out the folder itself and its neighbours: "/run/" matches "/run/lock" but not
  // "/runner".
  const std::string prefix = folder + "/";
  std::ifstream mountinfo("/proc/self/mountinfo");
  for (std::string line; std::getline(mountinfo, line);) {
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
    std::istringstream fields(line);
    std::string skipped;
    std::string point;
    fields >> skipped >> skipped >> skipped >> skipped >> point;
    point = Unescape(point);
    if (point.compare(0, prefix.size(), prefix) == 0) return point;
  }
  return "";
}

}  // namespace zevo::sandbox
