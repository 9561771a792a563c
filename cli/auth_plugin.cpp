// The plugin behind `zevo-api totp` and `zevo-api token` (host_plugin.h):
// the login's secrets, with the libraries only they need.
#include "cli/auth_commands.h"
#include "cli/host_plugin.h"

namespace zevo::cli {

int RunAuthRequest(const HostOptions& options, const AuthRequest& request) {
  if (!request.totp) return RunToken(options, request.tokenArguments);
  const TotpArguments& totp = request.totpArguments;
  return totp.action == "enroll" ? RunTotpEnroll(options, totp.user)
                                 : RunTotpRemove(options, totp.user);
}

}  // namespace zevo::cli

extern "C" __attribute__((visibility("default"))) int ZevoAuthPlugin(
    const zevo::cli::HostOptions* options, const zevo::cli::AuthRequest* request) {
  return zevo::cli::RunAuthRequest(*options, *request);
}
