// The plugin behind `zevo-api serve` (host_plugin.h): the web server, with
// logins checked through PAM and the administrators' group asked again at
// every request (through the server's account cache).
#include "cli/host_plugin.h"
#include "server/login/admin_group.h"
#include "server/login/pam_dialog.h"
#include "server/login/pam_login.h"
#include "server/serve/run_server.h"

extern "C" __attribute__((visibility("default"))) int ZevoServePlugin(
    const zevo::server::ServeOptions* serve) {
  return zevo::server::RunServer(*serve, zevo::server::CheckLoginNow, zevo::server::IsAdministrator,
                                 zevo::server::PamDialog::Start);
}
