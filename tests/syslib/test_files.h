// Writing a test's files and listing its folder (beside the shared
// temporary folder and file reader of tests/support).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace zevo::test {

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names in `folder`, to see that no temporary file was left behind.
inline std::string FolderListing(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names += entry.path().filename().string() + " ";
  }
  return names;
}

}  // namespace zevo::test
