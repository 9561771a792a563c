#include "server/serve/run_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "server/http/http_server.h"
#include "dispatch/module_table.h"
#include "server/routes/route_groups.h"
#include "sandbox/sandbox.h"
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

// One server of the listener plan, with the context its routes share.
struct Served {
  Listener listener;
  std::unique_ptr<ServerContext> context;
  std::unique_ptr<httplib::Server> server;
  std::atomic<bool> listenEnded{false};
};

// Makes and binds the server of `served->listener`; prints its line.
bool Bind(Served* served, int workers, std::string* error) {
  Listener& listener = served->listener;
  served->server = MakeHttpServer(listener.tlsCert, listener.tlsKey, workers, error);
  if (!served->server) return false;
  AddAllRoutes(*served->server, *served->context);
  if (listener.port == 0) {
    listener.port = served->server->bind_to_any_port(listener.host);
    if (listener.port < 0) {
      *error = "cannot listen on " + listener.listen;
      return false;
    }
  } else if (!served->server->bind_to_port(listener.host, listener.port)) {
    *error = "cannot listen on " + listener.listen;
    return false;
  }
  const std::string url = std::string(served->context->tls ? "https" : "http") + "://" +
                          UrlHost(listener.host) + ":" + std::to_string(listener.port);
  std::cout << "listening on " << url << std::endl;
  LogServer("listening on " + url);
  return true;
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin) {
  std::string error;
  TimeLimits limits;
  if (!ReadTimeLimits(&limits, &error)) return CannotStart(error);
  if (!CheckListenOptions(options, &error)) return CannotStart(error);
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
  // Inside the sandbox: the own certificate is the tree's.
  std::vector<Listener> listeners;
  std::string notice;
  if (!PlanListeners(options, &listeners, &notice, &error)) return CannotStart(error);
  if (!notice.empty()) {
    std::cout << notice << std::endl;
    LogServer(notice);
  }
  BlockStopSignals();

  SessionStore sessions(std::chrono::seconds(limits.sessionIdle),
                        std::chrono::seconds(limits.sessionMax));
  LoginThrottle throttle(kLoginFailuresBeforeLockout, std::chrono::seconds(limits.loginWindow),
                         std::chrono::seconds(limits.loginLockout));
  // A quarter of the workers at most wait on login checks; the rest serve
  // the API whatever arrives at the login.
  LoginSlots loginSlots(std::max(1, options.workers / 4));
  const PageFolder page(options.pageDir);
  // Every listener shares the sessions, the throttle and the login slots;
  // each has its own context, since cookies are Secure under TLS only.
  std::vector<std::unique_ptr<Served>> served;
  for (const Listener& listener : listeners) {
    served.push_back(std::make_unique<Served>());
    served.back()->listener = listener;
    served.back()->context.reset(new ServerContext{rows, sessions, throttle, loginSlots, checkLogin,
                                                   page, !listener.tlsCert.empty(),
                                                   options.modulePath, options.previewProgram});
    if (!Bind(served.back().get(), options.workers, &error)) return CannotStart(error);
  }

  {
    StopSignalWatcher watcher([&served] {
      for (const std::unique_ptr<Served>& one : served) {
        // A signal that comes before an accept loop runs must still stop it.
        while (!one->server->is_running() && !one->listenEnded) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        one->server->stop();
      }
    });
    // Each returns once stop() closed its listening socket and every worker
    // finished its connection: a call in progress answers, an idle
    // keep-alive connection closes at its next request or its idle timeout.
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
  LogServer("stopped");
  return kServerStopped;
}

}  // namespace zevo::server
