/*
 * Builds the `totp` and `token` subcommands and runs the chosen one through the login-secrets
 * plugin. While the command line is parsed, options and callbacks write straight into the caller's
 * AuthCommands, so that object must stay at its address until parsing is over. RunAuthCommand
 * reads the result afterwards, copying the chosen command's arguments into the request that goes
 * to the plugin.
 */
#include "cli/auth_commands.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/host_plugin.h"

namespace zevo::cli {

void AddAuthCommands(CLI::App& app, AuthCommands* commands) {
  commands->totp = app.add_subcommand(
      "totp", "One-time codes of the login (pam_oath's /etc/zevo/totp): enroll USER, remove USER");
  commands->totp->require_subcommand(1);
  for (const char* action : {"enroll", "remove"}) {
    CLI::App* sub = commands->totp->add_subcommand(
        action, std::string(action) == "enroll"
                    ? "Make USER a new secret, show it as a QR code and URI, and keep it once a "
                      "current code read from stdin matches"
                    : "Remove USER's secret");
    sub->add_option("USER", commands->totpArguments.user, "Account name")->required();
    // Copying `action` is enough, since it points to a string literal that outlives the loop.
    sub->callback([commands, action] { commands->totpArguments.action = action; });
  }

  commands->token = app.add_subcommand(
      "token", "Tokens for automation (Authorization: Bearer): create USER NAME, list, revoke NAME");
  commands->token->require_subcommand(1);
  // The callbacks capture this by reference and so refer to the caller's tokenArguments, which
  // outlives this function.
  TokenArguments& arguments = commands->tokenArguments;
  CLI::App* create = commands->token->add_subcommand(
      "create", "Make a token acting as USER and print it once (only its digest is kept)");
  create->add_option("USER", arguments.user, "Account name")->required();
  create->add_option("NAME", arguments.name, "The token's name")->required();
  // The range starts at 1, so the 0 that means "never" comes only from leaving the option out.
  create->add_option("--expires", arguments.expiresDays, "Days until it expires (default: never)")
      ->check(CLI::Range(1, 36500));
  create->callback([&arguments] { arguments.action = "create"; });
  CLI::App* list = commands->token->add_subcommand("list", "List the tokens, never the tokens themselves");
  list->callback([&arguments] { arguments.action = "list"; });
  CLI::App* revoke = commands->token->add_subcommand("revoke", "Remove the token NAME");
  revoke->add_option("NAME", arguments.name, "The token's name")->required();
  revoke->callback([&arguments] { arguments.action = "revoke"; });
}

bool RunAuthCommand(const HostOptions& options, AuthCommands& commands, int* exitCode) {
  AuthRequest request;
  if (commands.totp != nullptr && *commands.totp) {
    request.totp = true;
    request.totpArguments = commands.totpArguments;
  } else if (commands.token != nullptr && *commands.token) {
    request.tokenArguments = commands.tokenArguments;
  } else {
    // `*exitCode` is left untouched here, and the caller goes on to its other commands.
    return false;
  }
  std::string error;
  // The symbol carries no type, so AuthEntry must match the plugin's exported signature exactly.
  const auto entry = reinterpret_cast<AuthEntry>(LoadPluginEntry(kAuthPlugin, kAuthEntry, &error));
  if (entry == nullptr) {
    std::cerr << "zevo-api: " << error << std::endl;
    *exitCode = kExitHostError;
  } else {
    *exitCode = entry(&options, &request);
  }
  // True even when the plugin failed to load: the command was given, and `*exitCode` tells how it
  // ended.
  return true;
}

}  // namespace zevo::cli
