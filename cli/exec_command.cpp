// zevo-api --root DIR exec -- COMMAND ARGS...: runs a command (a script of
// several zevo-api calls, a daemon, a shell) inside one sandbox namespace.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <vector>

#include "base/errno_text.h"
#include "cli/host_commands.h"
#include "sandbox/sandbox.h"

namespace zevo::cli {

int RunExec(const HostOptions& options, const std::vector<std::string>& command) {
  if (options.root.empty()) {
    std::cerr << "zevo-api: exec needs --root DIR\n";
    return kExitHostError;
  }
  std::string error;
  if (!sandbox::Mount(options.root, &error)) {
    std::cerr << "zevo-api: --root " << options.root << ": " << error << '\n';
    return kExitHostError;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::cerr << "zevo-api: " << base::SystemError("cannot run " + command[0]) << '\n';
  return kExitCannotRun;
}

}  // namespace zevo::cli
