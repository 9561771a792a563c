// The parts of zevo-api that need large libraries live in plugins of their
// own, loaded only by the command that needs them: the server (HTTP, TLS,
// PAM, SQLite) for `serve`, the history's recording (SQLite) for a `call`
// that changes the appliance, the login's secrets (OpenSSL's digests, the
// one-time codes, QR codes) for `totp` and `token`. Every other command
// starts with JsonCpp and the appliance's own libraries alone: loading
// OpenSSL's library alone doubles what a process start costs.
#pragma once

#include <string>
#include <vector>

#include "cli/auth_commands.h"
#include "dispatch/call_dispatch.h"
#include "dispatch/call_step.h"
#include "server/serve/serve_options.h"

namespace zevo::cli {

// The entry points, each exported by its plugin under this C name.
using ServeEntry = int (*)(const server::ServeOptions* serve);
inline constexpr char kServeEntry[] = "ZevoServePlugin";
inline constexpr char kServePlugin[] = "libzevo-serve.so";

// Runs a call that changes the appliance, recorded in its history.
using RecordedCallEntry = void (*)(const std::vector<ZEVO::APITableRow>* rows,
                                   const dispatch::CallRequest* request,
                                   dispatch::CallResult* result);
inline constexpr char kRecordedCallEntry[] = "ZevoRecordedCallPlugin";
inline constexpr char kHistoryPlugin[] = "libzevo-history-record.so";

// Runs `totp` or `token`.
using AuthEntry = int (*)(const HostOptions* options, const AuthRequest* request);
inline constexpr char kAuthEntry[] = "ZevoAuthPlugin";
inline constexpr char kAuthPlugin[] = "libzevo-login-secrets.so";

// The entry `symbol` of plugin `name`, in the layout's plugin folder
// (install_layout.h: an installed zevo-api's lib/zevo/, else the build
// tree's); null with *error set when it cannot be loaded. The plugin stays
// loaded for the process's life.
void* LoadPluginEntry(const char* name, const char* symbol, std::string* error);

}  // namespace zevo::cli
