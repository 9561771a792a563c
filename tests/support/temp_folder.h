// A temporary folder that goes with everything in it, and removing a folder
// whose entries may vanish meanwhile.
#pragma once

#include <string>

namespace zevo::test {

// A new folder under `parent` (default /tmp), named after `prefix`, removed
// when the object goes. Throws std::runtime_error when it cannot be made.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zevo-test", const std::string& parent = "/tmp");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a new folder under `parent` named `prefix` and a random ending and
// returns its path; "" with *error when it cannot.
std::string MakeTempFolder(const std::string& prefix, const std::string& parent,
                           std::string* error);

// Removes `root` and everything below it. Another process may be removing
// entries at the same time (a sandbox holder ending, say): an entry that
// vanishes under the walk is as good as removed. False with *error when
// something is left.
bool RemoveTree(const std::string& root, std::string* error);

}  // namespace zevo::test
