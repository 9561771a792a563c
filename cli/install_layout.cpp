/*
 * Works out where modules, page and plugins lie from the path of the running executable. A program
 * at the build tree's own path gets the compiled-in folders; any other gets folders under its
 * prefix. With ZEVO_INSTALLED_ONLY the first case is not compiled at all.
 */
#include "cli/install_layout.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profiles/profile_list.h"

// The package's zevo-api (ZEVO_INSTALLED_ONLY) holds no build-tree path at
// all; any other knows the build tree it came from.
#ifndef ZEVO_INSTALLED_ONLY
#ifndef ZEVO_MODULE_DIR
#error "ZEVO_MODULE_DIR must name the build tree's folder of modules"
#endif
#ifndef ZEVO_PAGE_DIR
#error "ZEVO_PAGE_DIR must name the source tree's page folder"
#endif
#ifndef ZEVO_PLUGIN_DIR
#error "ZEVO_PLUGIN_DIR must name the build tree's folder of zevo-api's plugins"
#endif
#ifndef ZEVO_BUILD_PROGRAM
#error "ZEVO_BUILD_PROGRAM must name the build tree's zevo-api"
#endif
#endif

namespace zevo::cli {
namespace {

// Relative on purpose: each is appended to a prefix that already ends in a slash.
constexpr char kInstalledModules[] = "lib/zevo/modules";
constexpr char kInstalledPage[] = "share/zevo/page";
constexpr char kInstalledPlugins[] = "lib/zevo";

// The running executable, from the kernel's record; "" when unreadable.
std::string RunningProgram() {
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return "";
  // readlink writes no terminating null, so the string is built from the returned length.
  return std::string(executable, static_cast<size_t>(length));
}

// PREFIX/ of PREFIX/bin/zevo-api (the folder above the executable's).
std::string PrefixOf(const std::string& program) {
  // "/usr/bin/zevo-api" gives the folder "/usr/bin" and then "/usr/"; "/bin/zevo-api" and
  // "/zevo-api" both give "/".
  const std::string::size_type slash = program.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  const std::string folder = program.substr(0, slash);
  const std::string::size_type up = folder.rfind('/');
  return up == std::string::npos ? "/" : folder.substr(0, up + 1);
}

}  // namespace

InstallLayout CurrentLayout() {
  InstallLayout layout;
  const std::string program = RunningProgram();
#ifndef ZEVO_INSTALLED_ONLY
  // An unreadable path counts as the build tree here; in an installed-only build it falls through,
  // and PrefixOf turns it into "/".
  if (program.empty() || program == ZEVO_BUILD_PROGRAM) {
    layout.modulePaths = profiles::ModulePaths(ZEVO_MODULE_DIR);
    layout.pageDir = ZEVO_PAGE_DIR;
    layout.pluginDir = ZEVO_PLUGIN_DIR;
    return layout;
  }
#endif
  const std::string prefix = PrefixOf(program);
  layout.installed = true;
  layout.modulePaths = profiles::ModulePaths(prefix + kInstalledModules);
  layout.pageDir = prefix + kInstalledPage;
  layout.pluginDir = prefix + kInstalledPlugins;
  return layout;
}

bool CheckInstalledPath(const InstallLayout& layout, const std::string& path, const char* what,
                        std::string* error) {
  struct stat info {};
  // A build-tree layout passes unchecked. Otherwise every stat failure counts as missing,
  // including a folder on the way that may not be searched.
  if (!layout.installed || stat(path.c_str(), &info) == 0) return true;
  *error = std::string("the installed ") + what + " " + path +
           " is missing: the installation is incomplete (reinstall it, or name another with the option)";
  return false;
}

}  // namespace zevo::cli
