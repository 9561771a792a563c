// Small file helpers of the service manager. Each returns 0 on success or
// the errno value of the step that failed, and records no last error: the
// manager decides whether a failure fails the action (atomic_file.h writes).
#pragma once

#include <cstddef>
#include <string>

#include "syslib/common/file_open.h"

namespace zevo::syslib {

// Reads the whole of `path`, a regular file, into *text; EFBIG when it is
// longer than `limit`, EINVAL for anything but a regular file (a FIFO would
// hang the read), ELOOP for a link when `links` refuses them.
int ReadSmallFile(const std::string& path, std::size_t limit, std::string* text,
                  Links links = Links::kFollow);

// Removes `path`; a missing file counts as removed.
int RemoveFile(const std::string& path);

// Creates the folder `path` and its missing parents (mode 0755).
int MakeFolders(const std::string& path);

}  // namespace zevo::syslib
