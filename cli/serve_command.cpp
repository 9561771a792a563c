// zevo-api serve: the web administration server, logins checked through PAM.
// The server itself is a plugin (host_plugin.h), loaded only here.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/host_commands.h"
#include "cli/host_plugin.h"
#include "cli/install_layout.h"

namespace zevo::cli {

// The options are bound to the fields of *serve and written when `app` parses, so *serve must
// outlive the parsing.
CLI::App* AddServeCommand(CLI::App& app, const InstallLayout& layout, server::ServeOptions* serve) {
  // Set before --page-dir is declared, because capture_default_str copies the field's value at
  // that moment into the help text.
  serve->pageDir = layout.pageDir;
  CLI::App* command = app.add_subcommand(
      "serve",
      "Serve the web API and the administration page until SIGTERM. Without --listen: HTTPS on\n"
      "every IPv4 address, port 8443 (certificate: --tls-cert/--tls-key, else /etc/zevo/admin.crt\n"
      "and admin.key, made self-signed when neither exists), and plain HTTP on 127.0.0.1:8470");
  command->add_option("--listen", serve->listen,
                      "ADDR:PORT to listen on instead, alone (port 0: any free); plain HTTP "
                      "unless --tls-cert and --tls-key are given");
  CLI::Option* tlsCert =
      command->add_option("--tls-cert", serve->tlsCert, "TLS certificate (PEM): serve HTTPS");
  CLI::Option* tlsKey = command->add_option("--tls-key", serve->tlsKey, "TLS private key (PEM)");
  // Each option needs the other, so a certificate without its key, or a key without its
  // certificate, is a parse error.
  tlsCert->needs(tlsKey);
  tlsKey->needs(tlsCert);
  command->add_option("--page-dir", serve->pageDir, "Folder of the page's files")
      ->capture_default_str();
  command->add_option("--server-name", serve->serverNames,
                      "Another name the server answers to (repeatable); requests naming any "
                      "other host are refused");
  // The range includes both ends: 1 and 1024 are taken, 0 and 1025 are parse errors.
  command->add_option("--connections-per-address", serve->connectionsPerAddress,
                      "Connections one client address may hold at once (more only behind a "
                      "proxy or NAT)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  command->add_option("--workers", serve->workers,
                      "Threads that run calls, previews and history requests (connections "
                      "wait for one without holding it)")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  return command;
}

// `serve` is a copy, so filling in the host options leaves the caller's alone. The plugin gets a
// pointer to this copy, valid until the entry returns.
int RunServe(const HostOptions& options, server::ServeOptions serve) {
  serve.root = options.root;
  serve.modulePaths = options.modulePaths;
  std::string error;
  // The cast checks nothing: ServeEntry must match the signature of ZevoServePlugin in
  // serve_plugin.cpp, or the call below is undefined.
  const auto entry = reinterpret_cast<ServeEntry>(LoadPluginEntry(kServePlugin, kServeEntry, &error));
  if (entry == nullptr) {
    std::cerr << "zevo-api: " << error << std::endl;
    return kExitHostError;
  }
  return entry(&serve);
}

}  // namespace zevo::cli
