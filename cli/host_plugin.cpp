#include "cli/host_plugin.h"

#include <dlfcn.h>

#include "cli/install_layout.h"

namespace zevo::cli {

void* LoadPluginEntry(const char* name, const char* symbol, std::string* error) {
  const std::string path = CurrentLayout().pluginDir + "/" + name;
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

}  // namespace zevo::cli
