#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zevo::test {

namespace fs = std::filesystem;

std::string MakeTempFolder(const std::string& prefix, const std::string& parent,
                           std::string* error) {
  std::string pattern = parent + "/" + prefix + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot create a folder under " + parent;
    return "";
  }
  return pattern;
}

bool RemoveTree(const std::string& root, std::string* error) {
  // remove_all stops at an entry that vanished under it; what vanished is
  // gone, as wanted, so the walk is made again for as long as entries keep
  // vanishing (each time something is gone for good, so it ends). The bound
  // only guards against a walk that fails so without anything vanishing.
  constexpr int kWalks = 1000;
  std::error_code ec;
  for (int walk = 0; walk < kWalks; ++walk) {
    ec.clear();
    fs::remove_all(root, ec);
    if (!ec) return true;
    if (ec != std::errc::no_such_file_or_directory) break;
    std::error_code gone;
    if (!fs::exists(fs::symlink_status(root, gone))) return true;
  }
  *error = "cannot remove " + root + ": " + ec.message();
  return false;
}

TempFolder::TempFolder(const std::string& prefix, const std::string& parent) {
  std::string error;
  path_ = MakeTempFolder(prefix, parent, &error);
  if (path_.empty()) throw std::runtime_error(error);
}

TempFolder::~TempFolder() {
  std::string ignored;  // nothing to report it to from a destructor
  (void)RemoveTree(path_, &ignored);
}

}  // namespace zevo::test
