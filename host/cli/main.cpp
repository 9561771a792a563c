// zevo-api: the stand-in for the appliance's web API server. Loads a module,
// reads its API table and runs one call, or serves the web API over HTTP,
// against the machine's files or an appliance tree mounted in a sandbox.
#include <syslog.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host_commands.h"

#ifndef ZEVO_MODULE_PATH
#error "ZEVO_MODULE_PATH must name the default module"
#endif
#ifndef ZEVO_PAGE_DIR
#error "ZEVO_PAGE_DIR must name the default folder of the page's files"
#endif

namespace {

using zevo::host::CallArguments;
using zevo::host::HostOptions;

// The module's system-log lines go to the system log, and with --log-stderr
// also to stderr, each ending with the module's own text.
void OpenSystemLog(bool alsoStderr) {
  // openlog keeps the pointer to the name instead of copying it, so the name must live as long as
  // the logging does; a literal does.
  openlog("zevo-api", LOG_PID | (alsoStderr ? LOG_PERROR : 0), LOG_USER);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Stand-in web API server: runs one call of a web API module."};
  // Exactly one subcommand must be given, which is what lets the chain of tests at the end treat
  // list as the remaining case.
  app.require_subcommand(1);

  HostOptions options;
  // Set before the option is added, because capture_default_str takes the value the variable holds
  // at that moment for the help text.
  options.modulePath = ZEVO_MODULE_PATH;
  app.add_option("--root", options.root,
                 "Appliance tree mounted over the appliance's paths for this run "
                 "(needs root or unprivileged user namespaces)");
  app.add_option("--module", options.modulePath, "The module to load")
      ->capture_default_str();
  app.add_flag("--log-stderr", options.logStderr,
               "Copy every system-log line of the module to stderr");

  // Options are bound to these variables by reference and filled during parse, so they must stay
  // in scope until then and hold nothing useful before it.
  CallArguments call;
  CLI::App* callCommand = app.add_subcommand("call", "Run one call and print its reply as JSON");
  callCommand->add_option("API", call.api, "Web API name")->required();
  callCommand->add_option("VERSION", call.version, "API version")->required();
  callCommand->add_option("METHOD", call.method, "Method name")->required();
  // Kept so that its count can tell a call without parameters from one that gave them; the string
  // alone could not.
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

  std::vector<std::string> command;
  CLI::App* execCommand =
      app.add_subcommand("exec", "Run COMMAND inside the sandbox of --root: exec -- COMMAND ARGS...");
  execCommand->add_option("COMMAND", command, "Program and its arguments")->required();
  // Everything after the program is its own, options included.
  execCommand->positionals_at_end();

  std::string passwdUser;
  CLI::App* passwdCommand = app.add_subcommand(
      "passwd", "Set the password of local account USER, read from stdin (never the command line)");
  passwdCommand->add_option("USER", passwdUser, "Account name")->required();

  // Only the options of serve itself are bound here; RunServe copies the root and the module path
  // from `options`.
  zevo::server::ServeOptions serve;
  serve.pageDir = ZEVO_PAGE_DIR;
  CLI::App* serveCommand = app.add_subcommand(
      "serve", "Serve the web API and the administration page over HTTP until SIGTERM");
  serveCommand->add_option("--listen", serve.listen, "ADDR:PORT to listen on (port 0: any free)")
      ->capture_default_str();
  CLI::Option* tlsCert =
      serveCommand->add_option("--tls-cert", serve.tlsCert, "TLS certificate (PEM): serve HTTPS");
  CLI::Option* tlsKey =
      serveCommand->add_option("--tls-key", serve.tlsKey, "TLS private key (PEM)");
  // Each needs the other, so a certificate without a key, or a key without a certificate, is a
  // parse error and never reaches RunServe.
  tlsCert->needs(tlsKey);
  tlsKey->needs(tlsCert);
  serveCommand->add_option("--page-dir", serve.pageDir, "Folder of the page's files")
      ->capture_default_str();
  // The range is checked while parsing: 0 or 257 ends the program with kExitHostError before any
  // server starts.
  serveCommand->add_option("--workers", serve.workers, "Worker threads")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so it has to be caught first; otherwise a request for
    // help would end with the host's error code.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    (void)app.exit(e);
    // app.exit has printed the message, but its return value is dropped: the library's own exit
    // codes could be mistaken for those of a call.
    return zevo::host::kExitHostError;
  }

  // Opened before any subcommand runs, so that lines logged from the first step on carry the name
  // and the stderr choice.
  OpenSystemLog(options.logStderr);
  // A subcommand converts to true once it was parsed, so at most one of these branches is taken.
  if (*callCommand) {
    call.hasParams = params->count() > 0;
    return zevo::host::RunCall(options, call);
  }
  if (*previewCommand) {
    preview.hasParams = previewParams->count() > 0;
    return zevo::host::RunPreview(options, preview);
  }
  if (*execCommand) return zevo::host::RunExec(options, command);
  if (*passwdCommand) return zevo::host::RunPasswd(options, passwdUser);
  if (*serveCommand) return zevo::host::RunServe(options, serve);
  // Reached only for list, the one subcommand whose pointer is not kept.
  return zevo::host::RunList(options);
}
