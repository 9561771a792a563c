#include "server/serve/run_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "server/http/http_server.h"
#include "dispatch/module_table.h"
#include "server/routes/route_groups.h"
#include "sandbox/sandbox.h"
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

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator) {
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

  SessionStore sessions(std::chrono::seconds(limits.sessionIdle),
                        std::chrono::seconds(limits.sessionMax));
  LoginThrottle::Limits throttleLimits;
  throttleLimits.pairFailures = kLoginFailuresBeforeLockout;
  throttleLimits.window = std::chrono::seconds(limits.loginWindow);
  throttleLimits.lockout = std::chrono::seconds(limits.loginLockout);
  throttleLimits.nameFailures = kLoginFailuresBeforeSlowing;
  LoginThrottle throttle(throttleLimits);
  // A quarter of the workers at most wait on login checks; the rest serve
  // the API whatever arrives at the login.
  LoginSlots loginSlots(std::max(1, options.workers / 4));
  RefusalSummary refusals;
  PasswordChanges passwordChanges(kPasswordChangesFile);
  const PageFolder page(options.pageDir);
  ServerContext context{std::move(rows),  sessions,          throttle,   loginSlots,
                        refusals,         passwordChanges,   checkLogin, isAdministrator,
                        page,             !options.tlsCert.empty(),      options.modulePath,
                        options.previewProgram};

  std::unique_ptr<httplib::Server> server =
      MakeHttpServer(options.tlsCert, options.tlsKey, options.workers, &error);
  if (!server) return CannotStart(error);
  AddAllRoutes(*server, context);

  if (port == 0) {
    port = server->bind_to_any_port(host);
    if (port < 0) return CannotStart("cannot listen on " + options.listen);
  } else if (!server->bind_to_port(host, port)) {
    return CannotStart("cannot listen on " + options.listen);
  }
  const std::string url =
      std::string(context.tls ? "https" : "http") + "://" + UrlHost(host) + ":" + std::to_string(port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);

  {
    std::atomic<bool> listenEnded{false};
    StopSignalWatcher watcher([&server, &listenEnded] {
      // A signal that comes before the accept loop runs must still stop it.
      while (!server->is_running() && !listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      server->stop();
    });
    // Returns once stop() closed the listening socket and every worker
    // finished its connection: a call in progress answers, an idle
    // keep-alive connection closes at its next request or its idle timeout.
    (void)server->listen_after_bind();
    listenEnded = true;
  }
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
