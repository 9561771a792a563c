// The routes of the server: a method, a pattern that must match the whole
// decoded path, who may call it, a handler and the lane it runs on. The
// first route added that matches answers; HEAD is answered by the GET
// routes.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "server/http/http_types.h"

namespace zevo::server {

// Where a handler runs. Handlers that may block (the module, previews, the
// history) run on the pool of workers; logins, which wait out their refusal
// delay, on a small pool of their own so that they never take a worker from
// other requests; handlers that only look at memory or read a small file
// run at once on the connections' own thread.
enum class Lane { kWorkers, kLogins, kAtOnce };

// Who may call a route. The routes' rows say it (server/routes/route_rows.h)
// and wrap each handler in its check; the router keeps it with the route
// for whoever walks the routes.
enum class Access {
  kPublic,  // anyone
  // A logged-in administrator: a live session (only administrators get one,
  // and each request checks the membership again; a POST carries the
  // session's CSRF token too), or an administrator's bearer token.
  kAdministrator,
  // The metrics' own bearer token; anyone on a loopback listener.
  kMetricsToken,
};

// Tried on the connections' own thread before a request goes to its lane:
// true when it answered (it must never block), false to leave `res`
// untouched and the request to the route's handler.
using QuickHandler = std::function<bool(const HttpRequest& req, HttpResponse& res)>;

struct Route {
  std::string method;
  std::string pattern;
  std::regex regex;
  Access access;
  HttpHandler handler;
  Lane lane;
  QuickHandler quick;  // may be empty
};

class Router {
 public:
  // `method` is one of KnownMethod's but HEAD.
  void Add(const std::string& method, const std::string& pattern, Access access,
           HttpHandler handler, Lane lane, QuickHandler quick = {});

  // The route for `method` and `path`, with the pattern's groups in
  // `*matches`; null when none matches.
  const Route* Find(const std::string& method, const std::string& path,
                    std::vector<std::string>* matches) const;
  // Every route, in the order added.
  const std::vector<Route>& routes() const { return routes_; }

  // Whether `method` is one that routes can be added for (or HEAD).
  static bool KnownMethod(const std::string& method);

 private:
  std::vector<Route> routes_;
};

}  // namespace zevo::server
