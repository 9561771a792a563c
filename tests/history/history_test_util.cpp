/*
 * Overwrites bytes inside an existing file, opened for reading and writing so that the rest is not
 * truncated.
 */
#include "tests/history/history_test_util.h"

#include <fstream>

namespace zevo::test {

void WriteBytes(const std::string& path, const std::string& bytes, long offset) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zevo::test
