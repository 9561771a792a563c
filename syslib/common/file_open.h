// Opening files as a root daemon must: a log, state or lock file is never
// reached through a symbolic link, only regular files are read or written,
// and opening never blocks (a FIFO would hang the caller).
//
// Each function returns a descriptor (close-on-exec), or -1 with errno set:
// ELOOP for a symbolic link where links are refused, EINVAL for anything but
// a regular file (folder, device, FIFO, socket). They record no last error.
#pragma once

#include <sys/types.h>

#include <string>

namespace zevo::syslib {

enum class Links { kFollow, kRefuse };

// Opens an existing regular file for reading.
int OpenRegularForReading(const std::string& path, Links links);

// Opens the regular file at `path` for `access` (O_WRONLY | O_APPEND,
// O_RDWR, ...), never through a link. A missing file is created with `mode`
// under O_EXCL, so a link that appears meanwhile is refused, not followed.
int OpenOrCreateRegular(const std::string& path, int access, mode_t mode);

// "not a regular file", "a symbolic link" or strerror(error).
std::string DescribeOpenError(int error);

}  // namespace zevo::syslib
