// GET /metrics: the server's figures for Prometheus (server/metrics/).
// Open on a loopback listener; elsewhere only with the bearer token of
// /etc/zevo/metrics.token (metrics_access.h).
#include <mutex>

#include "history/outside_change.h"
#include "server/http/json_reply.h"
#include "server/metrics/metrics_access.h"
#include "server/metrics/metrics_text.h"
#include "server/routes/route_groups.h"
#include "base/server_log.h"
#include "status/appliance_status.h"

namespace zevo::server {
namespace {

// About one scrape interval: however many scrapers there are, smbstatus
// runs at most once in this time.
constexpr std::chrono::seconds kStatusMaxAge{10};

// The status as GET /api/status has it, with the change made outside. One
// for the process: every listener's context has the same history.
metrics::StatusCache& Status(const ServerContext& context) {
  static metrics::StatusCache* cache = new metrics::StatusCache(
      [store = context.history] {
        Json::Value status = status::ApplianceStatus(status::ApplianceSources());
        status["outside_change"] = history::PendingOutsideChange(store);
        return status;
      },
      kStatusMaxAge);
  return *cache;
}

// Why the token file cannot be used, logged when it first happens and
// whenever the reason changes, never for each scrape.
void LogTokenTrouble(const std::string& why) {
  static std::mutex mutex;
  static std::string last;
  const std::lock_guard<std::mutex> lock(mutex);
  if (why == last) return;
  last = why;
  if (!why.empty()) base::LogServer("metrics need a bearer token, but " + why);
}

bool MayRead(const ServerContext& context, const HttpRequest& req) {
  std::string trouble;
  const bool may = metrics::MayReadMetrics(context.loopback, req.HeaderValue("Authorization"),
                                           metrics::kTokenFile, &trouble);
  if (!context.loopback) LogTokenTrouble(trouble);
  return may;
}

}  // namespace

void AddMetricsRoute(Router& server, ServerContext& context) {
  server.Get("/metrics", [&context](const HttpRequest& req, HttpResponse& res) {
    if (!MayRead(context, req)) {
      res.SetHeader("WWW-Authenticate", "Bearer realm=\"metrics\"");
      Refuse(res, 401, "the metrics need the bearer token of " + std::string(metrics::kTokenFile));
      return;
    }
    res.SetHeader("Cache-Control", "no-store");
    res.SetContent(metrics::MetricsText(Status(context).Current(), ZEVO_VERSION),
                    metrics::kExpositionType);
  });
  RefuseOtherMethods(server, "/metrics", "GET");
}

}  // namespace zevo::server
