// Where an installed zevo-api finds its module and its page: beside the
// executable, in the layout that `cmake --install` makes
// (PREFIX/bin/zevo-api, PREFIX/lib/zevo/modules/, PREFIX/share/zevo/page/).
// A zevo-api run from the build tree has no such neighbours and keeps the
// build tree's own paths.
#pragma once

#include <string>

namespace zevo::host {

// PREFIX/<relative> when the running executable is PREFIX/bin/zevo-api and
// that path exists; else `fallback`.
std::string InstalledPathOr(const std::string& relative, const std::string& fallback);

// The default of --module: the installed module, else the build tree's.
std::string DefaultModulePath();

// The default folder of the administration page: the installed one, else
// the source tree's page/ folder.
std::string DefaultPageDir();

}  // namespace zevo::host
