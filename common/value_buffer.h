// The size of the buffer into which the settings reader copies each value
// the system library gives out (workgroup, WINS server, protocol values),
// NUL included.
#pragma once

#include <stddef.h>

namespace smb {

inline constexpr size_t kValueBufferSize = 1024;

}  // namespace smb
