// The server's own counters for monitoring (GET /metrics): the module's
// calls and their durations, logins, HTTP replies and refused connections. One set per process, shared by every
// listener; each Count... is one line at the place that knows the event,
// and costs an atomic increment once its labels have been seen on the
// calling thread.
#pragma once

#include <prometheus/registry.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "dispatch/call_dispatch.h"

namespace zevo::server::metrics {

// How a login ended, as the login route answered it.
enum class LoginOutcome { kAccepted, kRefused, kThrottled, kDeferred };

// How a module call ended, as the `outcome` label says it.
enum class CallOutcome {
  kSuccess,
  kRefused,  // the module answered with an error code
  kFailed,   // the module threw or did not answer once
};

// A module call of `api`, `version` and `method` answered in `seconds`;
// `code` is the module's error code of a refused one. Every road that
// answers a call counts it here once: the workers' call step, and a get
// answered from a kept reply (kSuccess, 0).
void CountCall(const std::string& api, int version, const std::string& method,
               CallOutcome outcome, int code, double seconds);
// The same from the result of the call step. A call that found no row is
// not counted: nothing was called.
void CountCall(const std::string& api, int version, const std::string& method,
               const dispatch::CallResult& result, double seconds);
void CountLogin(LoginOutcome outcome);

// The module calls counted so far, and those of them that were not a
// success (refused or failed): each minute's sample takes the difference.
struct CallTotals {
  std::uint64_t calls = 0;
  std::uint64_t refusals = 0;
};
CallTotals CountedCalls();
// A reply of `status` to a request of the route whose pattern is `pattern`
// (null: a request that no route took).
void CountHttpReply(const std::string* pattern, int status);
// A new connection closed at once: the server stops, it has as many as it
// takes in all (`serverFull`), or else as many from that address.
void CountRefusedConnection(bool stopping, bool serverFull);

// The registry holding all of the above, for the scrape.
std::shared_ptr<prometheus::Registry> Registry();

// Times a module call for CountCall.
class CallTimer {
 public:
  CallTimer() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace zevo::server::metrics
