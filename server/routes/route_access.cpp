#include "server/routes/route_access.h"

#include <mutex>

#include "base/server_log.h"
#include "server/http/json_reply.h"
#include "server/metrics/metrics_access.h"

namespace zevo::server {
namespace {

// Why the metrics' token file cannot be used, logged when it first happens
// and whenever the reason changes, never for each scrape.
void LogTokenTrouble(const std::string& why) {
  static std::mutex mutex;
  static std::string last;
  const std::lock_guard<std::mutex> lock(mutex);
  if (why == last) return;
  last = why;
  if (!why.empty()) base::LogServer("metrics need a bearer token, but " + why);
}

bool MayReadMetrics(const ServerContext& context, const HttpRequest& req) {
  std::string trouble;
  const bool may = metrics::MayReadMetrics(context.listener.loopback,
                                           req.HeaderValue("Authorization"),
                                           metrics::kTokenFile, &trouble);
  if (!context.listener.loopback) LogTokenTrouble(trouble);
  return may;
}

// A request that needs no login: no user, its body left to the route.
ApiRequest Anonymous(const HttpRequest& req) {
  return ApiRequest{req, "", "", false, Json::Value(), req.remoteAddress};
}

}  // namespace

HttpHandler Guarded(ServerContext& context, Access access, const std::string& method,
                    ApiHandler handler) {
  switch (access) {
    case Access::kPublic:
      return [handler](const HttpRequest& req, HttpResponse& res) { handler(Anonymous(req), res); };
    case Access::kAdministrator:
      return method == "POST" ? LoggedInWithJsonBody(context, std::move(handler))
                              : LoggedIn(context, std::move(handler));
    case Access::kMetricsToken:
      return [&context, handler](const HttpRequest& req, HttpResponse& res) {
        if (!MayReadMetrics(context, req)) {
          res.SetHeader("WWW-Authenticate", "Bearer realm=\"metrics\"");
          Refuse(res, 401,
                 "the metrics need the bearer token of " + std::string(metrics::kTokenFile));
          return;
        }
        handler(Anonymous(req), res);
      };
  }
  // An access without a check of its own admits nobody.
  return [](const HttpRequest&, HttpResponse& res) { Refuse(res, 403, "no one may call this"); };
}

}  // namespace zevo::server
