// Where zevo-api finds its modules and its page. Two layouts, told apart by
// where the running executable lies:
// - the build tree's own zevo-api (build/cli/zevo-api) uses the build
//   tree's modules and the source tree's page/;
// - any other zevo-api is installed, PREFIX/bin/zevo-api, and uses only
//   PREFIX/lib/zevo/modules/, PREFIX/share/zevo/page/ and its plugins in
//   PREFIX/lib/zevo/, never the build tree's paths, whether or not they
//   exist.
#pragma once

#include <string>
#include <vector>

namespace zevo::cli {

struct InstallLayout {
  bool installed = false;
  // The default of --module: the module of each API profile
  // (profiles/profile_list.h), in the modules' folder.
  std::vector<std::string> modulePaths;
  std::string pageDir;     // the default of serve --page-dir
  std::string pluginDir;   // zevo-api's plugins (host_plugin.h)
};

// The layout of the running executable.
InstallLayout CurrentLayout();

// For an installed layout: false, with `*error` naming the missing path,
// when `path` (the module or the page's folder) does not exist.
bool CheckInstalledPath(const InstallLayout& layout, const std::string& path, const char* what,
                        std::string* error);

}  // namespace zevo::cli
