#include "base/errno_text.h"

#include <string.h>

namespace zevo::base {
namespace {

// GNU strerror_r hands back a pointer (its buffer or a constant text), the
// POSIX one fills the buffer: one overload for each keeps either working.
[[maybe_unused]] const char* TextOf(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* TextOf(int, const char* buffer) { return buffer; }

}  // namespace

std::string ErrnoText(int error) {
  char buffer[256] = "";
  return TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + ErrnoText(error);
}

}  // namespace zevo::base
