// Where a service's pid file may lie. A start removes the pid file before it
// runs the program and a stop removes what is left of it, so a control file
// naming any other file (`pidfile = /etc/passwd`) would make us remove it.
#pragma once

#include <string>
#include <vector>

namespace zevo::syslib {

// True when `pidFile` (absolute) lies inside one of `folders`: its path
// holds no "." or ".." step and no empty one, it starts with the folder, and
// its parent folder, when it exists, resolves (links followed) inside the
// folder's own resolved path. Otherwise false with *error saying why.
bool PidFileLiesIn(const std::string& pidFile, const std::vector<std::string>& folders,
                   std::string* error);

}  // namespace zevo::syslib
