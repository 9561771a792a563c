// The appliance's fixed paths (platform/appliance_paths.h), by the name the
// library's own files use.
#pragma once

#include "platform/appliance_paths.h"

namespace zevo::syslib {
namespace paths = platform::paths;
}  // namespace zevo::syslib
