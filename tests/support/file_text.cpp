/*
 * Copies files byte for byte through a string stream, with a fallback text for unreadable ones.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace zevo::test {

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  // An empty file sets failbit on `content`, not `file`, so it still succeeds.
  if (file.bad()) return false;
  *text = content.str();
  return true;
}

std::string FileText(const std::string& path, const std::string& missing) {
  std::string text;
  return ReadWholeFile(path, &text) ? text : missing;
}

}  // namespace zevo::test
