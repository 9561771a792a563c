// zevo-api serve: the web administration server, logins checked through PAM.
#include "host_commands.h"
#include "pam_login.h"
#include "run_server.h"

namespace zevo::host {

int RunServe(const HostOptions& options, server::ServeOptions serve) {
  serve.root = options.root;
  serve.modulePath = options.modulePath;
  return server::RunServer(serve, server::CheckLogin);
}

}  // namespace zevo::host
