// The one way the host puts a system error into words: "WHAT: TEXT", the
// text the C library has for the errno. Every message about a failed system
// call is made here, so they all read alike and none uses the C library's
// shared buffer from a worker thread.
#pragma once

#include <cerrno>
#include <string>

namespace zevo::base {

// The C library's text for `error` ("No such file or directory").
std::string ErrnoText(int error);

// "WHAT: TEXT" for `error`, by default the errno of the call just made.
std::string SystemError(const std::string& what, int error = errno);

}  // namespace zevo::base
