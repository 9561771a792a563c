// Small text helpers of the harness.
#include <cstdio>

#include "tests/harness/harness_internal.h"
#include "platform/zevo_system_library.h"

namespace zevo::test {

// Cuts at each line feed or at the end of the text: "a\n\nb" gives "a", "" and "b", and an empty
// text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The code is padded to four hex digits, so 0x102 reads "0x0102"; a null file name becomes "?".
std::string LastLibraryError() {
  const char* file = VLIBCErrorGetFile();
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(VLIBCErrGet()));
  return std::string("last error ") + code + " at " + (file != nullptr ? file : "?") + ":" +
         std::to_string(VLIBCErrorGetLine());
}

}  // namespace zevo::test
