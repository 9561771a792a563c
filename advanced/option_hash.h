// The hash that holds the advanced options' section while a get or a set
// works on it. Freed on every way out of the function that owns it: the JSON
// library may throw (std::bad_alloc) while it is held, and a host that lives
// long, such as the web server, would add up every hash left behind.
#pragma once

#include "platform/zevo_system_library.h"

namespace smb {

class OptionHash {
 public:
  explicit OptionHash(int sizeHint) : hash_(VLIBCSzHashAlloc(sizeHint)) {}
  ~OptionHash() {
    if (hash_ != nullptr) VLIBCSzHashFree(hash_);
  }
  OptionHash(const OptionHash&) = delete;
  OptionHash& operator=(const OptionHash&) = delete;

  // Null when the allocation failed.
  VLIBSZHASH* get() const { return hash_; }
  // For the library's calls that may move the hash to a larger block.
  VLIBSZHASH*& pointer() { return hash_; }

 private:
  VLIBSZHASH* hash_;
};

}  // namespace smb
