// `zevo-api serve`: loads the module, enters the sandbox, listens, answers
// until SIGTERM or SIGINT, then lets the calls in progress finish.
#pragma once

#include "server/routes/server_context.h"
#include "server/serve/serve_options.h"

namespace zevo::server {

// Runs the server to its end. Prints "listening on http://ADDR:PORT" (https
// under TLS) on stdout once it accepts connections. Returns 0 after a
// graceful stop, 2 when it could not start (the reason on stderr). Logins
// are checked with `checkLogin` (which must not wait out a refusal: the
// server does), the membership of a session's user at every request with
// `isAdministrator` (cached, account_cache.h). With `startDialog`, a login
// whose PAM stack asks more than the password is relayed step by step
// (login_dialog.h) instead, and `checkLogin` is not used.
int RunServer(const ServeOptions& options, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator, const DialogStart& startDialog = nullptr);

}  // namespace zevo::server
