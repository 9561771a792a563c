#include "server/serve/run_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "dispatch/module_table.h"
#include "history/history_database.h"
#include "sandbox/sandbox.h"
#include "server/http/http_server.h"
#include "server/routes/route_groups.h"
#include "server/serve/listeners.h"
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

// The options and the environment's time limits, each checked.
bool CheckOptions(const ServeOptions& options, TimeLimits* limits, std::string* error) {
  if (!ReadTimeLimits(limits, error)) return false;
  if (!CheckListenOptions(options, error)) return false;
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

// Where to listen (listeners.h), once inside the tree: the own certificate
// under /etc/zevo is then the tree's. Says so when it made one.
bool PlanWhereToListen(const ServeOptions& options, std::vector<Listener>* listeners,
                       std::string* error) {
  std::string notice;
  if (!PlanListeners(options, listeners, &notice, error)) return false;
  if (!notice.empty()) {
    std::cout << notice << std::endl;
    LogServer(notice);
  }
  return true;
}

// What the routes share, made once the server can start, and the context
// that lends it to them (each listener copies it with its own `tls`).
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
                false,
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

// One listener's server, with the context its routes use: cookies are
// Secure on the HTTPS one only.
struct Served {
  Listener listener;
  std::unique_ptr<ServerContext> context;
  std::unique_ptr<httplib::Server> server;
  std::atomic<bool> listenEnded{false};
};

// Binds the listening socket; a port of 0 becomes the one the system chose.
bool Bind(httplib::Server& server, Listener* listener, std::string* error) {
  if (listener->port == 0) {
    listener->port = server.bind_to_any_port(listener->host);
    if (listener->port >= 0) return true;
  } else if (server.bind_to_port(listener->host, listener->port)) {
    return true;
  }
  *error = "cannot listen on " + listener->listen;
  return false;
}

// "listening on URL" on stdout, where the caller waits for it, and in the log.
void Announce(bool tls, const Listener& listener) {
  const std::string url = std::string(tls ? "https" : "http") + "://" + UrlHost(listener.host) +
                          ":" + std::to_string(listener.port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);
}

// The server of `listener`, its routes added, bound and announced.
std::unique_ptr<Served> StartListener(const Listener& listener, const SharedState& shared,
                                      int workers, std::string* error) {
  auto served = std::make_unique<Served>();
  served->listener = listener;
  served->context = std::make_unique<ServerContext>(shared.context);
  served->context->tls = !listener.tlsCert.empty();
  served->server = MakeHttpServer(listener.tlsCert, listener.tlsKey, workers, error);
  if (!served->server) return nullptr;
  AddAllRoutes(*served->server, *served->context);
  if (!Bind(*served->server, &served->listener, error)) return nullptr;
  Announce(served->context->tls, served->listener);
  return served;
}

// Accepts connections on every listener until SIGTERM or SIGINT. Returns
// once stop() closed each listening socket and every worker finished its
// connection: a call in progress answers, an idle keep-alive connection
// closes at its next request or its idle timeout.
void ServeUntilStopped(const std::vector<std::unique_ptr<Served>>& served) {
  StopSignalWatcher watcher([&served] {
    for (const std::unique_ptr<Served>& one : served) {
      // A signal that comes before an accept loop runs must still stop it.
      while (!one->server->is_running() && !one->listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      one->server->stop();
    }
  });
  std::vector<std::thread> others;
  for (size_t i = 1; i < served.size(); ++i) {
    Served* one = served[i].get();
    others.emplace_back([one] {
      (void)one->server->listen_after_bind();
      one->listenEnded = true;
    });
  }
  (void)served.front()->server->listen_after_bind();
  served.front()->listenEnded = true;
  for (std::thread& other : others) other.join();
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator) {
  std::string error;
  TimeLimits limits;
  if (!CheckOptions(options, &limits, &error)) return CannotStart(error);
  std::vector<ZEVO::APITableRow> rows;
  if (!LoadRows(options.modulePath, &rows, &error)) return CannotStart(error);
  if (!EnterTree(options.root, &error)) return CannotStart(error);
  std::vector<Listener> listeners;
  if (!PlanWhereToListen(options, &listeners, &error)) return CannotStart(error);
  BlockStopSignals();

  SharedState shared(options, limits, checkLogin, isAdministrator, std::move(rows));
  std::vector<std::unique_ptr<Served>> served;
  for (const Listener& listener : listeners) {
    served.push_back(StartListener(listener, shared, options.workers, &error));
    if (!served.back()) return CannotStart(error);
  }

  ServeUntilStopped(served);
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
