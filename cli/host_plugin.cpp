#include "cli/host_plugin.h"

#include <dlfcn.h>

#include "cli/install_layout.h"

#ifndef ZEVO_PLUGIN_DIR
#error "ZEVO_PLUGIN_DIR must name the build tree's folder of zevo-api's plugins"
#endif

namespace zevo::host {

void* LoadPluginEntry(const char* name, const char* symbol, std::string* error) {
  const std::string path =
      InstalledPathOr(std::string("lib/zevo/") + name, std::string(ZEVO_PLUGIN_DIR) + "/" + name);
  // RTLD_LOCAL: the plugin's own copies of the host's libraries stay its own.
  void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
    return nullptr;
  }
  void* entry = dlsym(plugin, symbol);
  if (entry == nullptr) *error = path + " has no " + symbol;
  return entry;
}

}  // namespace zevo::host
