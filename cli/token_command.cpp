// zevo-api [--root DIR] token create|list|revoke: the tokens for automation
// (server/tokens/token_file.h). A token is printed once, at its creation;
// the file keeps only its digest.
#include <ctime>
#include <iostream>
#include <string>

#include "cli/auth_commands.h"
#include "cli/host_commands.h"
#include "cli/passwd_account_check.h"
#include "sandbox/sandbox.h"
#include "server/login/random_token.h"
#include "server/login/sha256_hex.h"
#include "server/tokens/token_file.h"

namespace zevo::cli {
namespace {

constexpr long long kSecondsADay = 24 * 60 * 60;

int Refuse(const std::string& message) {
  std::cerr << "zevo-api: token: " << message << '\n';
  return kExitHostError;
}

// UTC time, or "-" for 0, which Create stores as the expiry of a token without one. For example,
// 86400 gives 1970-01-02T00:00:00Z.
std::string Date(long long seconds) {
  if (seconds == 0) return "-";
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32];
  gmtime_r(&time, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

int Create(const TokenArguments& arguments) {
  if (!server::ValidTokenName(arguments.name)) {
    return Refuse("a token's name is 1 to 64 letters, digits, '-', '_' or '.'");
  }
  // Asked before a token is made, so that none is issued for an account whose login would be
  // refused.
  const std::string refusal = LoginSecretRefusal(arguments.user);
  if (!refusal.empty()) return Refuse(refusal);
  const std::string token = server::RandomToken();
  const long long now = std::time(nullptr);
  bool taken = false;
  std::string error;
  // The name is looked up in the very list the token would join. On a duplicate the callback
  // returns false with the list untouched, and `taken` carries the reason out to the check after
  // the call.
  const bool written = server::ChangeTokens(server::kTokenFile, [&](std::vector<server::ApiToken>* tokens) {
    for (const server::ApiToken& known : *tokens) taken = taken || known.name == arguments.name;
    if (taken) return false;
    // Only the digest of the token goes into the list. Thirty days give an expiry of now +
    // 2592000; zero or fewer days give 0, no expiry.
    tokens->push_back(server::ApiToken{arguments.name, arguments.user, server::Sha256Hex(token), now,
                                       arguments.expiresDays > 0 ? now + arguments.expiresDays * kSecondsADay : 0, 0});
    return true;
  }, &error);
  if (!written) return Refuse(error);
  if (taken) return Refuse("a token named " + arguments.name + " exists; revoke it first");
  // The notice goes to stderr and the token alone to stdout, so a script can capture it. Both wait
  // until the change has succeeded.
  std::cerr << "token " << arguments.name << " of " << arguments.user
            << " made; it is shown this once:\n";
  std::cout << token << '\n';
  return kExitSuccess;
}

int List() {
  std::vector<server::ApiToken> tokens;
  std::string error;
  if (!server::ReadTokens(server::kTokenFile, &tokens, &error)) return Refuse(error);
  // A successful read may still leave a message; it is shown as a warning and the listing goes on.
  if (!error.empty()) std::cerr << "zevo-api: token: " << error << '\n';
  std::cout << "NAME\tUSER\tCREATED\tEXPIRES\tLAST USED\n";
  for (const server::ApiToken& token : tokens) {
    std::cout << token.name << '\t' << token.user << '\t' << Date(token.created) << '\t'
              << Date(token.expires) << '\t' << Date(token.lastUsed) << '\n';
  }
  return kExitSuccess;
}

int Revoke(const std::string& name) {
  bool found = false;
  std::string error;
  const bool written = server::ChangeTokens(server::kTokenFile, [&](std::vector<server::ApiToken>* tokens) {
    for (auto it = tokens->begin(); it != tokens->end(); ++it) {
      if (it->name != name) continue;
      // Erasing invalidates the iterator, so the callback returns at once. One match is enough,
      // since Create refuses a name already in the list.
      tokens->erase(it);
      found = true;
      return true;
    }
    return false;
  }, &error);
  if (!written) return Refuse(error);
  if (!found) return Refuse("no token " + name);
  std::cout << "token " << name << " revoked\n";
  return kExitSuccess;
}

}  // namespace

int RunToken(const HostOptions& options, const TokenArguments& arguments) {
  std::string error;
  // Mounted before any action, so that the account checks and the token file are those of the
  // given root.
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return Refuse("--root " + options.root + ": " + error);
  }
  if (arguments.action == "create") return Create(arguments);
  if (arguments.action == "list") return List();
  // Any action word other than the two above is taken as a revoke.
  return Revoke(arguments.name);
}

}  // namespace zevo::cli
