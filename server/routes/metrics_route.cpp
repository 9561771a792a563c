// GET /metrics: the server's figures for Prometheus (server/metrics/).
// Open on a loopback listener; elsewhere only with the bearer token of
// /etc/zevo/metrics.token (its row's access: route_access.h).
#include "history/outside_change.h"
#include "server/metrics/metrics_text.h"
#include "server/routes/route_groups.h"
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

void ShowMetrics(ServerContext& context, const ApiRequest&, HttpResponse& res) {
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(metrics::MetricsText(Status(context).Current(), ZEVO_VERSION),
                 metrics::kExpositionType);
}

}  // namespace

void AddMetricsRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/metrics", Access::kMetricsToken, WithContext(context, ShowMetrics)},
  });
}

}  // namespace zevo::server
