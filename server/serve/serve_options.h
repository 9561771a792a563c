// What `zevo-api serve` is told on its command line and in its environment.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace zevo::server {

// About one worker per core: calls that only compute gain nothing from more,
// and many more only contend. Never fewer than 8, since a set that waits on
// the daemons, or a preview, holds its worker while it waits.
inline int DefaultWorkers() {
  constexpr int kFewestWorkers = 8;
  return std::max(kFewestWorkers, static_cast<int>(std::thread::hardware_concurrency()));
}

// The command line of `serve` (and of the options before it).
struct ServeOptions {
  std::string root;        // appliance tree to run in, "" for the machine's own files
  std::vector<std::string> modulePaths;  // the modules to load
  // ADDR:PORT, port 0 picks a free one; "" for the appliance's pair of
  // listeners (listeners.h).
  std::string listen;
  std::string tlsCert;     // both or neither: TLS (through GnuTLS)
  std::string tlsKey;
  std::string pageDir;     // the page's files
  // Threads that run the calls, previews and history requests (connections
  // wait for one without holding it; logins have threads of their own).
  int workers = DefaultWorkers();
  // More names the server answers to (--server-name), besides the listen
  // address and localhost.
  std::vector<std::string> serverNames;
  // Connections one client address may hold at once (--connections-per-address):
  // more only where many clients share one address (a proxy, a NAT).
  int connectionsPerAddress = 32;
  // The program each preview runs in, as `PROGRAM --module PATH preview ...`:
  // the server's own executable.
  std::string previewProgram = "/proc/self/exe";
  // How long every checked login refusal takes, in ms (not an option of
  // zevo-api: the tests' own server shortens it).
  long loginRefusalMs = 2000;
  // Seconds for each part of a request and for a quiet connection (not an
  // option of zevo-api: the tests' own server lengthens it for tests whose
  // setup, on a busy machine, can outlast the real 10 s).
  long requestPartSeconds = 10;
};

// How long sessions and login throttling last, in seconds. The environment
// may shorten them (for tests), never lengthen them.
struct TimeLimits {
  long sessionIdle = 15 * 60;     // ZEVO_SESSION_IDLE_SECONDS
  long sessionMax = 8 * 60 * 60;  // ZEVO_SESSION_MAX_SECONDS
  long loginWindow = 5 * 60;      // ZEVO_LOGIN_WINDOW_SECONDS: failures counted over this
  long loginLockout = 60;         // ZEVO_LOGIN_LOCKOUT_SECONDS: refusal after too many
};

// Failed logins for one user name from one client address within the
// window that start a lockout of that name from that address.
constexpr int kLoginFailuresBeforeLockout = 5;
// Failed logins for one user name from all addresses within the window
// after which every check of the name is slowed down.
constexpr int kLoginFailuresBeforeSlowing = 20;

// Reads the environment's shortenings into `*limits`. False, with `*error`
// naming the variable, when one is not a whole number of seconds between 1
// and its default.
bool ReadTimeLimits(TimeLimits* limits, std::string* error);

// Splits ADDR:PORT ("[::1]:8470" for IPv6). False with `*error` when it is
// not of that form or the port is not 0..65535.
bool SplitListenAddress(const std::string& text, std::string* host, int* port,
                        std::string* error);

}  // namespace zevo::server
