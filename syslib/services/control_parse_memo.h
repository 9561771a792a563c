// The last parse of each control file, reused while the file's bytes are the
// same. The file is still read on every load, so a change is seen at once:
// only the parse, a pure function of the text, is spared (a get asks whether
// every service is enabled, and each asks its control file whether systemd
// runs it).
#pragma once

#include <string>

#include "syslib/services/service_control.h"

namespace zevo::syslib {

// Parses `text`, the control file read from `path`, into *control as
// ParseServiceControl does, with the same result and the same *error.
bool ParseServiceControlMemo(const std::string& path, const std::string& text,
                             ServiceControl* control, std::string* error);

}  // namespace zevo::syslib
