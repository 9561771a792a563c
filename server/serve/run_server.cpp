#include "server/serve/run_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "dispatch/module_table.h"
#include "sandbox/sandbox.h"
#include "server/http/connection_table.h"
#include "server/http/http_server.h"
#include "server/http/listen_socket.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"
#include "server/serve/stop_signals.h"

namespace zevo::server {
namespace {

constexpr int kServerStopped = 0;
constexpr int kCannotStart = 2;

// Logins checked at once; more are told to come back shortly. They have
// threads of their own (twice as many, so that the quick refusals of the
// ones over the bound never wait behind the slow ones).
constexpr int kLoginsAtOnce = 8;
constexpr int kLoginThreads = 2 * kLoginsAtOnce;

// How long a stop waits for the calls in progress.
constexpr std::chrono::seconds kStopBound{30};

// Descriptors the connections need beyond the process's other files.
constexpr rlim_t kSpareDescriptors = 64;

int CannotStart(const std::string& message) {
  std::cerr << "zevo-api: " << message << '\n';
  return kCannotStart;
}

std::string UrlHost(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// Room for every connection the server admits: the soft limit on open
// files raised as far as needed (and allowed by the hard one).
void AllowEnoughDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = kMaxConnections + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin) {
  std::string error;
  TimeLimits limits;
  if (!ReadTimeLimits(&limits, &error)) return CannotStart(error);
  std::string host;
  int port = 0;
  if (!SplitListenAddress(options.listen, &host, &port, &error)) return CannotStart(error);
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    return CannotStart("--tls-cert and --tls-key go together");
  }
  if (options.workers < 1 || options.workers > 256) {
    return CannotStart("--workers must be from 1 to 256");
  }
  if (options.connectionsPerAddress < 1 ||
      options.connectionsPerAddress > static_cast<int>(kMaxConnections)) {
    return CannotStart("--connections-per-address must be from 1 to " +
                       std::to_string(kMaxConnections));
  }

  const ZEVO::APITableRow* table = host::LoadModuleTable(options.modulePath, &error);
  std::vector<ZEVO::APITableRow> rows;
  if (table == nullptr || !host::ReadTableRows(table, &rows, &error)) {
    return CannotStart(error + " (module " + options.modulePath + ")");
  }
  // The sandbox belongs to the thread that mounts it and to the threads it
  // starts afterwards: mount before any worker exists.
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return CannotStart("--root " + options.root + ": " + error);
  }
  BlockStopSignals();
  AllowEnoughDescriptors();

  HttpSettings settings;
  settings.listenSocket = ListenOn(host, port, options.listen, &error);
  if (settings.listenSocket < 0) return CannotStart(error);
  port = PortOf(settings.listenSocket);
  settings.tlsCert = options.tlsCert;
  settings.tlsKey = options.tlsKey;
  settings.workers = options.workers;
  settings.loginWorkers = kLoginThreads;
  settings.connectionsPerAddress = static_cast<size_t>(options.connectionsPerAddress);

  SessionStore sessions(std::chrono::seconds(limits.sessionIdle),
                        std::chrono::seconds(limits.sessionMax));
  LoginThrottle throttle(kLoginFailuresBeforeLockout, std::chrono::seconds(limits.loginWindow),
                         std::chrono::seconds(limits.loginLockout));
  LoginSlots loginSlots(kLoginsAtOnce);
  const PageFolder page(options.pageDir);
  ServerContext context{std::move(rows), sessions, throttle, loginSlots, checkLogin, page,
                        !options.tlsCert.empty(), options.modulePath,
                        options.previewProgram};
  Router router;
  AddAllRoutes(router, context);
  const AllowedHosts hosts(host, options.serverNames);

  std::unique_ptr<HttpServer> server = HttpServer::Start(settings, router, hosts, &error);
  if (!server) return CannotStart(error);
  const std::string url =
      std::string(context.tls ? "https" : "http") + "://" + UrlHost(host) + ":" + std::to_string(port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);

  WaitForStopSignal();
  if (!server->Stop(kStopBound)) {
    LogServer("stopped with calls still running after " + std::to_string(kStopBound.count()) +
              " s");
    // The calls' threads cannot be joined; the process ends without them.
    std::_Exit(kServerStopped);
  }
  server.reset();
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
