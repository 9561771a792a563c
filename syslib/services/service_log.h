// The service log: one line per service action,
//   TIME <TAB> ACTION <TAB> NAME <TAB> ok [<TAB> NOTE]
//   TIME <TAB> ACTION <TAB> NAME <TAB> failed <TAB> REASON
// (a NOTE tells what a success did beyond its action, as a reload that
// started a service that should have been running).
// with TIME in UTC as ISO 8601 ("2024-05-01T12:34:56Z") and ACTION one of
// start, stop, restart, reload, pause, resume.
#pragma once

#include <string>

namespace zevo::syslib {

// Appends one line to `logFile`, creating its folder when missing. The line
// goes out in one write on an O_APPEND descriptor, so lines of concurrent
// writers never mix. Tabs and line breaks in `reason` become blanks. A link
// or anything but a regular file at `logFile` is refused (file_open.h).
// Returns 0 or errno.
int AppendServiceLog(const std::string& logFile, const char* action, const std::string& name,
                     bool ok, const std::string& reason);

}  // namespace zevo::syslib
