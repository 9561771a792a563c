// Copying a text out into a caller's fixed buffer.
#pragma once

#include <cstring>
#include <string>

#include "syslib/common/last_error.h"

namespace zevo::syslib {

// Copies `text` and its NUL into `buffer` of `size` bytes. When it does not
// fit, the buffer is left alone and kErrTooSmall is recorded.
inline bool CopyToBuffer(const std::string& text, char* buffer, size_t size) {
  if (text.size() >= size) {
    SYSLIB_ERROR(kErrTooSmall);
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace zevo::syslib
