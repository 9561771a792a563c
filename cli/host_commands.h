// The commands of zevo-api. Each returns the process's exit code.
#pragma once

#include <string>
#include <vector>

#include "cli/install_layout.h"
#include "server/serve/serve_options.h"

namespace CLI {
class App;
}  // namespace CLI

namespace zevo::cli {

// Exit codes of zevo-api.
constexpr int kExitSuccess = 0;    // the call succeeded (or the command, a preview, worked)
constexpr int kExitCallFailed = 1; // the module answered with an error
constexpr int kExitHostError = 2;  // nothing was called: bad use, bad module, no sandbox
constexpr int kExitCannotRun = 127; // exec: the command could not be started

// Options that come before the command.
struct HostOptions {
  std::string root;        // appliance tree to mount, "" for the machine's own files
  std::vector<std::string> modulePaths;  // the modules to load, their rows together
  bool logStderr = false;  // copy system-log lines to stderr
};

// One call: API VERSION METHOD [PARAMS_JSON].
struct CallArguments {
  std::string api;
  int version = 0;
  std::string method;
  bool hasParams = false;  // false: a call without parameters
  std::string paramsJson;
};

int RunCall(const HostOptions& options, const CallArguments& call);
// The call run on a throw-away copy, printing what it would change; exit 0
// whatever the module answered, kExitHostError when the preview could not run.
int RunPreview(const HostOptions& options, const CallArguments& call);
int RunList(const HostOptions& options);
// The services and connected clients, as JSON on one line.
int RunStatus(const HostOptions& options);
// Runs `command` (program and arguments) inside the sandbox of options.root.
int RunExec(const HostOptions& options, const std::vector<std::string>& command);
// Adds the `serve` subcommand and its options, which fill `*serve`; the page
// folder defaults to the layout's.
CLI::App* AddServeCommand(CLI::App& app, const InstallLayout& layout, server::ServeOptions* serve);
// Runs the web administration server until SIGTERM or SIGINT.
int RunServe(const HostOptions& options, server::ServeOptions serve);
// Sets the password of the existing account `user` from stdin.
int RunPasswd(const HostOptions& options, const std::string& user);

}  // namespace zevo::cli
