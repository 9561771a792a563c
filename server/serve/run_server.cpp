#include "server/serve/run_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "base/server_log.h"
#include "dispatch/module_table.h"
#include "history/history_database.h"
#include "sandbox/sandbox.h"
#include "server/http/client_network.h"
#include "server/http/connection_table.h"
#include "server/http/http_server.h"
#include "server/http/listen_socket.h"
#include "server/metrics/metrics_access.h"
#include "server/routes/route_groups.h"
#include "server/login/decoy_prompts.h"
#include "server/login/pam_stack_file.h"
#include "server/login/known_logins_file.h"
#include "server/login/session_cookie.h"
#include "server/login/summary_ticker.h"
#include "server/login/shadow_fingerprint.h"
#include "server/serve/listeners.h"
#include "server/serve/status_sampler.h"
#include "server/serve/stop_signals.h"
#include "samples/sample_ring.h"
#include "platform/service_recovery.h"

namespace zevo::server {
namespace {

constexpr int kServerStopped = 0;
constexpr int kCannotStart = 2;

// Password checks at once (login_slots.h): a few for strangers, a couple
// more kept for known logins, each check's memory (yescrypt: about 16 MB)
// bounded so. Logins have threads of their own (more than the checks, so
// that the quick refusals of the ones over the bounds never wait behind
// the checks; a refusal's delay holds no thread).
constexpr LoginSlots::Sizes kLoginSlots{4, 2, 2};
constexpr int kLoginThreads = 16;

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

// The options and the environment's time limits, each checked.
bool CheckOptions(const ServeOptions& options, TimeLimits* limits, std::string* error) {
  if (!ReadTimeLimits(limits, error)) return false;
  if (!CheckListenOptions(options, error)) return false;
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
void AllowEnoughDescriptors(size_t listeners) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = listeners * (kMaxConnections + kClosingAllowance) + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

// Where to listen (listeners.h), once inside the tree: the own certificate
// under /etc/zevo is then the tree's. Says so when it made one.
bool PlanWhereToListen(const ServeOptions& options, std::vector<Listener>* listeners,
                       std::string* error) {
  std::string notice;
  if (!PlanListeners(options, listeners, &notice, error)) return false;
  if (!notice.empty()) base::AnnounceServer(notice);
  return true;
}

// What the routes share, made once the server can start, and the context
// that lends it to them (each listener copies it with its own `tls`).
struct SharedState {
  SharedState(const ServeOptions& options, const TimeLimits& limits, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator, std::vector<ZEVO::APITableRow> rows)
      : sessions(std::chrono::seconds(limits.sessionIdle),
                 std::chrono::seconds(limits.sessionMax)),
        throttle(ThrottleLimits(limits), NetworkOf),
        tokenThrottle(ThrottleLimits(limits)),
        loginSlots(kLoginSlots),
        knownLogins(kKnownLoginsPath),
        accounts(AccountFiles{}, isAdministrator, ReadShadowState),
        page(options.pageDir),
        context{std::move(rows),
                sessions,
                throttle,
                loginSlots,
                refusals,
                knownLogins,
                accounts,
                checkLogin,
                std::chrono::milliseconds(options.loginRefusalMs),
                page,
                false,
                false,
                options.modulePaths,
                options.previewProgram,
                {history::kDatabasePath, &historyFaults}},
        snapshots(context.rows) {
    context.snapshots = &snapshots;
    context.outside = &outside;
    context.loginSteps = &loginSteps;
    decoys.Load();
    context.decoys = &decoys;
    context.tokens = &tokens;
    context.tokenThrottle = &tokenThrottle;
  }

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
  LoginThrottle tokenThrottle;  // wrong bearer tokens, by address
  LoginSlots loginSlots;
  RefusalSummary refusals;
  SummaryTicker refusalLines{refusals};
  KnownLogins knownLogins;
  LoginSteps loginSteps{LoginSteps::Sizes{}};
  DecoyPrompts decoys{kLearnedPromptFile, kLoginPamFile};
  BearerTokens tokens;
  AccountCache accounts;
  const PageFolder page;
  history::FaultLog historyFaults;
  history::OutsideWatch outside;
  ServerContext context;
  GetSnapshots snapshots;  // of context.rows, shared by every listener
};

// One listener's server, with the context and routes it serves: cookies are
// Secure on the HTTPS one only; each has its own event loop, workers and
// connection limits.
struct Served {
  Listener listener;
  std::unique_ptr<ServerContext> context;
  Router router;
  std::unique_ptr<AllowedHosts> hosts;
  std::unique_ptr<HttpServer> server;
};

// The listening socket, ours alone; a port of 0 becomes the one the system chose.
bool Bind(Listener* listener, HttpSettings* settings, std::string* error) {
  settings->listenSocket = ListenOn(listener->host, listener->port, listener->listen, error);
  if (settings->listenSocket < 0) return false;
  listener->port = PortOf(settings->listenSocket);
  return true;
}

// "listening on URL" on stdout, where the caller waits for it, and in the log
// (once under systemd).
void Announce(bool tls, const Listener& listener) {
  const std::string url = std::string(tls ? "https" : "http") + "://" + UrlHost(listener.host) +
                          ":" + std::to_string(listener.port);
  base::AnnounceServer("listening on " + url);
}

// The server of `listener`, its routes added, bound, started and announced.
std::unique_ptr<Served> StartListener(const Listener& listener, const SharedState& shared,
                                      const ServeOptions& options, std::string* error) {
  auto served = std::make_unique<Served>();
  served->listener = listener;
  served->context = std::make_unique<ServerContext>(shared.context);
  served->context->tls = !listener.tlsCert.empty();
  served->context->loopback = metrics::IsLoopbackAddress(listener.host);
  AddAllRoutes(served->router, *served->context);
  HttpSettings settings;
  if (!Bind(&served->listener, &settings, error)) return nullptr;
  settings.tlsCert = listener.tlsCert;
  settings.tlsKey = listener.tlsKey;
  settings.workers = options.workers;
  settings.loginWorkers = kLoginThreads;
  settings.connectionsPerAddress = static_cast<size_t>(options.connectionsPerAddress);
  SessionStore& sessions = shared.context.sessions;
  settings.withSession = [&sessions](const HttpRequest& head) {
    const std::string id = SessionIdFromCookieHeader(head.HeaderValue("Cookie"));
    return !id.empty() && sessions.UserOf(id).has_value();
  };
  settings.requestPartTime = std::chrono::seconds(options.requestPartSeconds);
  served->hosts = std::make_unique<AllowedHosts>(served->listener.host, options.serverNames);
  served->server = HttpServer::Start(settings, served->router, *served->hosts, error);
  if (!served->server) return nullptr;
  Announce(served->context->tls, served->listener);
  return served;
}

// How often, while the server runs, a pause whose caller has gone is
// looked for (platform/service_recovery.h): clients hang on a paused daemon.
constexpr std::chrono::seconds kDeadPauseLook{2};

void ResumeDeadPauses() {
  const int resumed = platform::ResumeDeadPauses(true);
  if (resumed > 0) {
    base::LogServer("resumed " + std::to_string(resumed) +
                    " services paused by a call that has gone (the service log says what)");
  }
}

std::string Milliseconds(std::chrono::steady_clock::duration taken) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(taken).count()) +
         " ms";
}

// Serves until SIGTERM or SIGINT, then stops every listener: idle
// connections close at once, calls in progress answer (for at most
// kStopBound in all). The log says why it stopped and how long the calls
// took to finish.
void ServeUntilStopped(std::vector<std::unique_ptr<Served>>* served) {
  const int signal = WaitForStopSignal(kDeadPauseLook, ResumeDeadPauses);
  const std::string why = std::string("on ") + StopSignalName(signal);
  base::LogServer("stopping " + why + ": waiting for the calls in progress");
  const auto begun = std::chrono::steady_clock::now();
  for (const std::unique_ptr<Served>& one : *served) one->server->BeginStop();
  const auto deadline = begun + kStopBound;
  for (const std::unique_ptr<Served>& one : *served) {
    if (!one->server->FinishStop(deadline)) {
      base::LogServer("stopped " + why + " with calls still running after " +
                      std::to_string(kStopBound.count()) + " s");
      // The calls' threads cannot be joined; the process ends without them.
      std::_Exit(kServerStopped);
    }
  }
  const std::string finished = Milliseconds(std::chrono::steady_clock::now() - begun);
  served->clear();
  const std::string closed = Milliseconds(std::chrono::steady_clock::now() - begun);
  base::LogServer("stopped " + why + ": the calls in progress finished in " + finished +
                  ", the server closed in " + closed);
}

}  // namespace

int RunServer(const ServeOptions& options, const LoginCheck& checkLogin,
              const MembershipCheck& isAdministrator, const DialogStart& startDialog) {
  std::string error;
  TimeLimits limits;
  if (!CheckOptions(options, &limits, &error)) return CannotStart(error);
  std::vector<ZEVO::APITableRow> rows;
  // The modules' tables, read once for the life of the server.
  if (!dispatch::LoadModuleRows(options.modulePaths, &rows, &error)) return CannotStart(error);
  if (!EnterTree(options.root, &error)) return CannotStart(error);
  // A server killed in a call may have left a daemon paused, or a restart
  // halfway: finished before any call comes.
  const int recovered = platform::FinishHalfDoneServiceActions();
  if (recovered > 0) {
    base::LogServer("finished what killed calls left half done on " + std::to_string(recovered) +
              " services (the service log says what)");
  }
  // A history that a later version wrote is neither read nor written:
  // said at once rather than at the first call that would record.
  const std::string historyProblem = history::NewerHistoryProblem(history::kDatabasePath);
  if (!historyProblem.empty()) {
    base::LogServer("the history of changes cannot be used: " + historyProblem);
  }
  std::vector<Listener> listeners;
  if (!PlanWhereToListen(options, &listeners, &error)) return CannotStart(error);
  BlockStopSignals();
  AllowEnoughDescriptors(listeners.size());

  // Made before the first client, so that the tree's folders stand still
  // while the server serves (the samples change only their own folder).
  if (!samples::MakeRingFolder(&error)) base::LogServer("the status samples cannot be kept: " + error);
  SharedState shared(options, limits, checkLogin, isAdministrator, std::move(rows));
  shared.context.startDialog = startDialog;
  std::vector<std::unique_ptr<Served>> served;
  for (const Listener& listener : listeners) {
    served.push_back(StartListener(listener, shared, options, &error));
    if (!served.back()) return CannotStart(error);
  }

  {
    // Inside the tree, as every thread started after it mounted.
    const StatusSampler sampler(samples::kRingPath);
    ServeUntilStopped(&served);
  }
  return kServerStopped;
}

}  // namespace zevo::server
