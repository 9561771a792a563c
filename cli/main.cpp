// zevo-api: the appliance's web administration server and its command line.
// Loads a module, reads its API table and runs one call, or serves the web
// API over HTTP, against the machine's files or an appliance tree mounted in
// a sandbox.
#include <syslog.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/auth_commands.h"
#include "cli/host_commands.h"
#include "cli/install_layout.h"

namespace {

using zevo::cli::CallArguments;
using zevo::cli::HostOptions;

// The module's system-log lines go to the system log, and with --log-stderr
// also to stderr, each ending with the module's own text.
void OpenSystemLog(bool alsoStderr) {
  openlog("zevo-api", LOG_PID | (alsoStderr ? LOG_PERROR : 0), LOG_USER);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zevo-api: the appliance's web administration server. Runs calls of its web API\n"
      "modules, or serves them and the administration page over HTTP(S).\n"
      "Without --root, every command acts on this machine's own files and services\n"
      "(/etc/samba, /etc/zevoinfo.conf, /etc/shadow, the Samba daemons): run it as root.\n"
      "The options of zevo-api itself (--root, --module, --log-stderr) may come before\n"
      "or after the command."};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("zevo-api ") + ZEVO_VERSION,
                       "Print the version and exit");
  // An option of zevo-api that a command does not know is taken as
  // zevo-api's own, wherever on the line it stands (`call --log-stderr ...`).
  app.fallthrough();

  const zevo::cli::InstallLayout layout = zevo::cli::CurrentLayout();
  HostOptions options;
  options.modulePaths = layout.modulePaths;
  app.add_option("--root", options.root,
                 "Appliance tree mounted over the appliance's paths for this run "
                 "(needs root or unprivileged user namespaces); without it, the machine's own files");
  CLI::Option* module =
      app.add_option("--module", options.modulePaths,
                     "A module to load (repeatable); given, these alone are loaded instead of "
                     "the module of each API")
          ->capture_default_str();
  app.add_flag("--log-stderr", options.logStderr,
               "Copy every system-log line of the module to stderr");

  CallArguments call;
  CLI::App* callCommand = app.add_subcommand("call", "Run one call and print its reply as JSON");
  callCommand->add_option("API", call.api, "Web API name")->required();
  callCommand->add_option("VERSION", call.version, "API version")->required();
  callCommand->add_option("METHOD", call.method, "Method name")->required();
  CLI::Option* params =
      callCommand->add_option("PARAMS_JSON", call.paramsJson, "Parameters as JSON");

  CallArguments preview;
  CLI::App* previewCommand = app.add_subcommand(
      "preview", "Run one call on a throw-away copy and print what it would change");
  previewCommand->add_option("API", preview.api, "Web API name")->required();
  previewCommand->add_option("VERSION", preview.version, "API version")->required();
  previewCommand->add_option("METHOD", preview.method, "Method name")->required();
  CLI::Option* previewParams =
      previewCommand->add_option("PARAMS_JSON", preview.paramsJson, "Parameters as JSON");

  app.add_subcommand("list", "Print the rows of the module's API table");
  CLI::App* statusCommand = app.add_subcommand(
      "status", "Print the Samba services' state and the connected clients as JSON");

  std::vector<std::string> command;
  CLI::App* execCommand =
      app.add_subcommand("exec", "Run COMMAND inside the sandbox of --root: exec -- COMMAND ARGS...");
  execCommand->add_option("COMMAND", command, "Program and its arguments")->required();
  // Everything after the program is its own, options included.
  execCommand->positionals_at_end();

  zevo::server::ServeOptions serve;
  CLI::App* serveCommand = zevo::cli::AddServeCommand(app, layout, &serve);

  std::string passwdUser;
  CLI::App* passwdCommand = app.add_subcommand(
      "passwd", "Set the password of local account USER, read from stdin (never the command line)");
  passwdCommand->add_option("USER", passwdUser, "Account name")->required();

  zevo::cli::AuthCommands authCommands;
  zevo::cli::AddAuthCommands(app, &authCommands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    (void)app.exit(e);
    return zevo::cli::kExitHostError;
  }

  // An installed zevo-api uses only its installed module and page: one
  // that is missing stops the command before it starts.
  std::string error;
  const bool loadsModule =
      !*execCommand && !*passwdCommand && !*authCommands.totp && !*authCommands.token;
  bool modulesThere = true;
  if (loadsModule && module->count() == 0) {
    for (const std::string& path : options.modulePaths) {
      modulesThere = modulesThere && zevo::cli::CheckInstalledPath(layout, path, "module", &error);
    }
  }
  if (!modulesThere ||
      (*serveCommand && serveCommand->get_option("--page-dir")->count() == 0 &&
       !zevo::cli::CheckInstalledPath(layout, serve.pageDir, "page folder", &error))) {
    std::cerr << "zevo-api: " << error << '\n';
    return zevo::cli::kExitHostError;
  }

  OpenSystemLog(options.logStderr);
  if (*callCommand) {
    call.hasParams = params->count() > 0;
    return zevo::cli::RunCall(options, call);
  }
  if (*previewCommand) {
    preview.hasParams = previewParams->count() > 0;
    return zevo::cli::RunPreview(options, preview);
  }
  if (*statusCommand) return zevo::cli::RunStatus(options);
  if (*execCommand) return zevo::cli::RunExec(options, command);
  if (*serveCommand) return zevo::cli::RunServe(options, serve);
  if (*passwdCommand) return zevo::cli::RunPasswd(options, passwdUser);
  int exitCode = 0;
  if (zevo::cli::RunAuthCommand(options, authCommands, &exitCode)) return exitCode;
  return zevo::cli::RunList(options);
}
