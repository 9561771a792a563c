#include "cli/install_layout.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZEVO_MODULE_PATH
#error "ZEVO_MODULE_PATH must name the build tree's module"
#endif
#ifndef ZEVO_PAGE_DIR
#error "ZEVO_PAGE_DIR must name the source tree's page folder"
#endif

namespace zevo::host {
namespace {

constexpr char kInstalledModule[] = "lib/zevo/modules/libzevo-fileserv-smb.so";
constexpr char kInstalledPage[] = "share/zevo/page";

// PREFIX/ of PREFIX/bin/zevo-api, from the kernel's record of the running
// executable; "" when it lies in no bin/ folder.
std::string InstallPrefix() {
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return "";
  const std::string path(executable, static_cast<size_t>(length));
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string folder = path.substr(0, slash);
  const std::string bin = "/bin";
  if (folder.size() < bin.size() || folder.compare(folder.size() - bin.size(), bin.size(), bin) != 0) {
    return "";
  }
  return folder.substr(0, folder.size() - bin.size() + 1);
}

}  // namespace

std::string InstalledPathOr(const std::string& relative, const std::string& fallback) {
  const std::string prefix = InstallPrefix();
  if (prefix.empty()) return fallback;
  const std::string candidate = prefix + relative;
  struct stat info {};
  return stat(candidate.c_str(), &info) == 0 ? candidate : fallback;
}

std::string DefaultModulePath() { return InstalledPathOr(kInstalledModule, ZEVO_MODULE_PATH); }

std::string DefaultPageDir() { return InstalledPathOr(kInstalledPage, ZEVO_PAGE_DIR); }

}  // namespace zevo::host
