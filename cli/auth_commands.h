// The commands of the login's second factor and of the tokens for
// automation: `totp enroll|remove USER` and `token create|list|revoke`.
#pragma once

#include <string>

#include "cli/host_commands.h"

namespace CLI {
class App;
}  // namespace CLI

namespace zevo::cli {

struct TotpArguments {
  std::string action;  // "enroll" or "remove"
  std::string user;
};

struct TokenArguments {
  std::string action;  // "create", "list" or "revoke"
  std::string user;    // create
  std::string name;    // create, revoke
  long long expiresDays = 0;  // create; 0: never
};

// The two commands as CLI subcommands; the options fill the arguments.
struct AuthCommands {
  CLI::App* totp = nullptr;
  CLI::App* token = nullptr;
  TotpArguments totpArguments;
  TokenArguments tokenArguments;
};
void AddAuthCommands(CLI::App& app, AuthCommands* commands);

// Whether one of them was given; then runs it in its plugin (host_plugin.h)
// and sets `*exitCode`.
bool RunAuthCommand(const HostOptions& options, AuthCommands& commands, int* exitCode);

// What the plugin is asked to run: one of the two commands, with its
// arguments.
struct AuthRequest {
  bool totp = false;  // else `token`
  TotpArguments totpArguments;
  TokenArguments tokenArguments;
};
// Inside the plugin: runs the request and returns the exit code.
int RunAuthRequest(const HostOptions& options, const AuthRequest& request);

int RunTotpEnroll(const HostOptions& options, const std::string& user);
int RunTotpRemove(const HostOptions& options, const std::string& user);
int RunToken(const HostOptions& options, const TokenArguments& arguments);

}  // namespace zevo::cli
