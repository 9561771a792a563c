#include "server/serve/run_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "dispatch/module_table.h"
#include "history/history_database.h"
#include "sandbox/sandbox.h"
#include "server/http/http_server.h"
#include "server/routes/route_groups.h"
#include "server/serve/server_log.h"
#include "server/serve/stop_signals.h"

namespace zevo::server {
namespace {

constexpr int kServerStopped = 0;
constexpr int kCannotStart = 2;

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

// What the routes share, made once the server can start, and the context
// that lends it to them.
struct SharedState {
  SharedState(const ServeOptions& options, const TimeLimits& limits, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator, std::vector<ZEVO::APITableRow> rows)
      : sessions(std::chrono::seconds(limits.sessionIdle),
                 std::chrono::seconds(limits.sessionMax)),
        throttle(ThrottleLimits(limits)),
        // A quarter of the workers at most wait on login checks; the rest
        // serve the API whatever arrives at the login.
        loginSlots(std::max(1, options.workers / 4)),
        passwordChanges(kPasswordChangesFile),
        page(options.pageDir),
        context{std::move(rows),
                sessions,
                throttle,
                loginSlots,
                refusals,
                passwordChanges,
                checkLogin,
                isAdministrator,
                page,
                !options.tlsCert.empty(),
                options.modulePath,
                options.previewProgram,
                {history::kDatabasePath, &historyFaults}} {}

  static LoginThrottle::Limits ThrottleLimits(const TimeLimits& limits) {
    LoginThrottle::Limits throttleLimits;
    throttleLimits.pairFailures = kLoginFailuresBeforeLockout;
    throttleLimits.window = std::chrono::seconds(limits.loginWindow);
    throttleLimits.lockout = std::chrono::seconds(limits.loginLockout);
    throttleLimits.nameFailures = kLoginFailuresBeforeSlowing;
    return throttleLimits;
  }

  SessionStore sessions;
  LoginThrottle throttle;
  LoginSlots loginSlots;
  RefusalSummary refusals;
  PasswordChanges passwordChanges;
  const PageFolder page;
  history::FaultLog historyFaults;
  ServerContext context;
};

// Binds the listening socket; a port of 0 becomes the one the system chose.
bool Bind(httplib::Server& server, const std::string& listenText, ListenAddress* listen,
          std::string* error) {
  if (listen->port == 0) {
    listen->port = server.bind_to_any_port(listen->host);
    if (listen->port >= 0) return true;
  } else if (server.bind_to_port(listen->host, listen->port)) {
    return true;
  }
  *error = "cannot listen on " + listenText;
  return false;
}

// "listening on URL" on stdout, where the caller waits for it, and in the log.
void Announce(bool tls, const ListenAddress& listen) {
  const std::string url = std::string(tls ? "https" : "http") + "://" + UrlHost(listen.host) +
                          ":" + std::to_string(listen.port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);
}

// Accepts connections until SIGTERM or SIGINT. Returns once stop() closed
// the listening socket and every worker finished its connection: a call in
// progress answers, an idle keep-alive connection closes at its next
// request or its idle timeout.
void ServeUntilStopped(httplib::Server& server) {
  std::atomic<bool> listenEnded{false};
  StopSignalWatcher watcher([&server, &listenEnded] {
    // A signal that comes before the accept loop runs must still stop it.
    while (!server.is_running() && !listenEnded) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.stop();
  });
  (void)server.listen_after_bind();
  listenEnded = true;
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator) {
  std::string error;
  TimeLimits limits;
  ListenAddress listen;
  if (!CheckOptions(options, &limits, &listen, &error)) return CannotStart(error);
  std::vector<ZEVO::APITableRow> rows;
  if (!LoadRows(options.modulePath, &rows, &error)) return CannotStart(error);
  if (!EnterTree(options.root, &error)) return CannotStart(error);
  BlockStopSignals();

  SharedState shared(options, limits, checkLogin, isAdministrator, std::move(rows));
  std::unique_ptr<httplib::Server> server =
      MakeHttpServer(options.tlsCert, options.tlsKey, options.workers, &error);
  if (!server) return CannotStart(error);
  AddAllRoutes(*server, shared.context);
  if (!Bind(*server, options.listen, &listen, &error)) return CannotStart(error);
  Announce(shared.context.tls, listen);

  ServeUntilStopped(*server);
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
