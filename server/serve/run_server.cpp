#include "server/serve/run_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "dispatch/module_table.h"
#include "history/history_database.h"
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

// Where the server listens: the host and port of --listen.
struct ListenAddress {
  std::string host;
  int port = 0;  // 0 until bound: any free port
};

// The options and the environment's time limits, each checked.
bool CheckOptions(const ServeOptions& options, TimeLimits* limits, ListenAddress* listen,
                  std::string* error) {
  if (!ReadTimeLimits(limits, error)) return false;
  if (!SplitListenAddress(options.listen, &listen->host, &listen->port, error)) return false;
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return false;
  }
  if (options.workers < 1 || options.workers > 256) {
    *error = "--workers must be from 1 to 256";
    return false;
  }
  if (options.connectionsPerAddress < 1 ||
      options.connectionsPerAddress > static_cast<int>(kMaxConnections)) {
    *error = "--connections-per-address must be from 1 to " + std::to_string(kMaxConnections);
    return false;
  }
  return true;
}

// The module's table, read once for the life of the server.
bool LoadRows(const std::string& modulePath, std::vector<ZEVO::APITableRow>* rows,
              std::string* error) {
  const ZEVO::APITableRow* table = host::LoadModuleTable(modulePath, error);
  if (table != nullptr && host::ReadTableRows(table, rows, error)) return true;
  *error += " (module " + modulePath + ")";
  return false;
}

// The appliance tree of --root, if any. The sandbox belongs to the thread
// that mounts it and to the threads it starts afterwards: call before any
// worker exists.
bool EnterTree(const std::string& root, std::string* error) {
  if (root.empty() || sandbox::Mount(root, error)) return true;
  *error = "--root " + root + ": " + *error;
  return false;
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

// What the routes share, made once the server can start, and the context
// that lends it to them.
struct SharedState {
  SharedState(const ServeOptions& options, const TimeLimits& limits,
              const LoginCheck& checkLogin, std::vector<ZEVO::APITableRow> rows)
      : sessions(std::chrono::seconds(limits.sessionIdle),
                 std::chrono::seconds(limits.sessionMax)),
        throttle(kLoginFailuresBeforeLockout, std::chrono::seconds(limits.loginWindow),
                 std::chrono::seconds(limits.loginLockout)),
        loginSlots(kLoginsAtOnce),
        page(options.pageDir),
        context{std::move(rows),
                sessions,
                throttle,
                loginSlots,
                checkLogin,
                page,
                !options.tlsCert.empty(),
                options.modulePath,
                options.previewProgram,
                {history::kDatabasePath, &historyFaults}} {}

  SessionStore sessions;
  LoginThrottle throttle;
  LoginSlots loginSlots;
  const PageFolder page;
  history::FaultLog historyFaults;
  ServerContext context;
};

// The listening socket, ours alone; a port of 0 becomes the one the system chose.
bool Bind(const std::string& listenText, ListenAddress* listen, HttpSettings* settings,
          std::string* error) {
  settings->listenSocket = ListenOn(listen->host, listen->port, listenText, error);
  if (settings->listenSocket < 0) return false;
  listen->port = PortOf(settings->listenSocket);
  return true;
}

// "listening on URL" on stdout, where the caller waits for it, and in the log.
void Announce(bool tls, const ListenAddress& listen) {
  const std::string url = std::string(tls ? "https" : "http") + "://" + UrlHost(listen.host) +
                          ":" + std::to_string(listen.port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);
}

// Serves until SIGTERM or SIGINT, then stops: idle connections close at
// once, calls in progress answer (for at most kStopBound).
void ServeUntilStopped(std::unique_ptr<HttpServer> server) {
  WaitForStopSignal();
  if (!server->Stop(kStopBound)) {
    LogServer("stopped with calls still running after " + std::to_string(kStopBound.count()) +
              " s");
    // The calls' threads cannot be joined; the process ends without them.
    std::_Exit(kServerStopped);
  }
  server.reset();
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin) {
  std::string error;
  TimeLimits limits;
  ListenAddress listen;
  if (!CheckOptions(options, &limits, &listen, &error)) return CannotStart(error);
  std::vector<ZEVO::APITableRow> rows;
  if (!LoadRows(options.modulePath, &rows, &error)) return CannotStart(error);
  if (!EnterTree(options.root, &error)) return CannotStart(error);
  BlockStopSignals();
  AllowEnoughDescriptors();

  HttpSettings settings;
  if (!Bind(options.listen, &listen, &settings, &error)) return CannotStart(error);
  settings.tlsCert = options.tlsCert;
  settings.tlsKey = options.tlsKey;
  settings.workers = options.workers;
  settings.loginWorkers = kLoginThreads;
  settings.connectionsPerAddress = static_cast<size_t>(options.connectionsPerAddress);

  SharedState shared(options, limits, checkLogin, std::move(rows));
  Router router;
  AddAllRoutes(router, shared.context);
  const AllowedHosts hosts(listen.host, options.serverNames);
  std::unique_ptr<HttpServer> server = HttpServer::Start(settings, router, hosts, &error);
  if (!server) return CannotStart(error);
  Announce(shared.context.tls, listen);

  ServeUntilStopped(std::move(server));
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
