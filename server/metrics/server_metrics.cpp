#include "server/metrics/server_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>

#include <atomic>
#include <unordered_map>

#include "server/metrics/route_label.h"

namespace zevo::server::metrics {
namespace {

using prometheus::Counter;
using prometheus::Family;
using prometheus::Histogram;

// From a tenth of a millisecond (a get on unchanged files) to 10 s (a set
// that restarts every daemon and waits for them).
const Histogram::BucketBoundaries kCallSeconds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                  0.005,  0.01,    0.025,  0.05,  0.1,
                                                  0.25,   0.5,     1,      2.5,   5,   10};

// Label values: the login outcomes in the order of LoginOutcome, the
// connection limits as CountRefusedConnection picks them.
constexpr const char* kLoginOutcomes[] = {"accepted", "refused", "throttled", "deferred"};
constexpr const char* kConnectionRefusals[] = {"address_limit", "server_limit", "stopping"};

struct Families {
  std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
  Family<Counter>& calls =
      prometheus::BuildCounter()
          .Name("zevo_module_calls_total")
          .Help("Module calls answered, by API, version, method and outcome (code: the "
                "module's error code of a refused call)")
          .Register(*registry);
  Family<Histogram>& callSeconds =
      prometheus::BuildHistogram()
          .Name("zevo_module_call_duration_seconds")
          .Help("How long module calls took, by API, version and method")
          .Register(*registry);
  Family<Counter>& logins = prometheus::BuildCounter()
                                .Name("zevo_logins_total")
                                .Help("Logins to the web administration, by outcome")
                                .Register(*registry);
  Family<Counter>& requests = prometheus::BuildCounter()
                                  .Name("zevo_http_requests_total")
                                  .Help("HTTP requests answered, by route and status code")
                                  .Register(*registry);
  Family<Counter>& refusedConnections =
      prometheus::BuildCounter()
          .Name("zevo_http_connections_refused_total")
          .Help("Connections closed at once by the connection limits, by limit")
          .Register(*registry);

  Families() {
    // Present from the start, so that a rate over them is defined at once.
    for (const char* outcome : kLoginOutcomes) logins.Add({{"outcome", outcome}});
    for (const char* reason : kConnectionRefusals) refusedConnections.Add({{"reason", reason}});
  }
};

std::atomic<std::uint64_t> gCalls{0};
std::atomic<std::uint64_t> gRefusals{0};

Families& All() {
  // Never destroyed: workers may still count while the process exits.
  static Families* families = new Families;
  return *families;
}

// Each thread keeps the series it has counted, so that a repeat costs a
// lookup in its own table and an atomic add, not the family's lock.
template <typename Metric, typename Make>
Metric& Cached(const std::string& key, Make make) {
  thread_local std::unordered_map<std::string, Metric*> seen;
  auto found = seen.find(key);
  if (found == seen.end()) found = seen.emplace(key, &make()).first;
  return *found->second;
}

// Label values, in the order of CallOutcome.
constexpr const char* kCallOutcomes[] = {"success", "refused", "failed"};

}  // namespace

void CountCall(const std::string& api, int version, const std::string& method,
               CallOutcome outcome, int code, double seconds) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  if (outcome != CallOutcome::kSuccess) gRefusals.fetch_add(1, std::memory_order_relaxed);
  const std::string outcomeText = kCallOutcomes[static_cast<int>(outcome)];
  const std::string codeText = outcome == CallOutcome::kRefused ? std::to_string(code) : "";
  const std::string versionText = std::to_string(version);
  const std::string call = api + '\n' + versionText + '\n' + method;
  Families& all = All();
  Cached<Counter>(call + '\n' + outcomeText + '\n' + codeText, [&]() -> Counter& {
    return all.calls.Add({{"api", api},
                          {"version", versionText},
                          {"method", method},
                          {"outcome", outcomeText},
                          {"code", codeText}});
  }).Increment();
  Cached<Histogram>(call, [&]() -> Histogram& {
    return all.callSeconds.Add({{"api", api}, {"version", versionText}, {"method", method}},
                               kCallSeconds);
  }).Observe(seconds);
}

void CountCall(const std::string& api, int version, const std::string& method,
               const dispatch::CallResult& result, double seconds) {
  // No row: nothing was called, and the path's words are the client's own,
  // which must not become series (the HTTP requests count the 404).
  if (result.outcome == dispatch::CallOutcome::kNoRow) return;
  const CallOutcome outcome = result.outcome != dispatch::CallOutcome::kAnswered ? CallOutcome::kFailed
                              : result.Succeeded()                         ? CallOutcome::kSuccess
                                                                           : CallOutcome::kRefused;
  CountCall(api, version, method, outcome, result.ErrorCode(), seconds);
}

CallTotals CountedCalls() {
  return {gCalls.load(std::memory_order_relaxed), gRefusals.load(std::memory_order_relaxed)};
}

void CountLogin(LoginOutcome outcome) {
  All().logins.Add({{"outcome", kLoginOutcomes[static_cast<int>(outcome)]}}).Increment();
}

void CountHttpReply(const std::string* pattern, int status) {
  // A newline never stands in a pattern: it keeps "no route" apart.
  const std::string key = (pattern == nullptr ? "\n" : *pattern) + ' ' + std::to_string(status);
  Cached<Counter>(key, [&]() -> Counter& {
    return All().requests.Add({{"route", RouteLabel(pattern)}, {"code", std::to_string(status)}});
  }).Increment();
}

void CountRefusedConnection(bool stopping, bool serverFull) {
  const char* reason = stopping ? kConnectionRefusals[2] : kConnectionRefusals[serverFull ? 1 : 0];
  All().refusedConnections.Add({{"reason", reason}}).Increment();
}

std::shared_ptr<prometheus::Registry> Registry() { return All().registry; }

}  // namespace zevo::server::metrics
