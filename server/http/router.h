// The routes of the server: a method, a pattern that must match the whole
// decoded path, a handler and the lane it runs on. The first route
// registered that matches answers; HEAD is answered by the GET routes.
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

// Tried on the connections' own thread before a request goes to its lane:
// true when it answered (it must never block), false to leave `res`
// untouched and the request to the route's handler.
using QuickHandler = std::function<bool(const HttpRequest& req, HttpResponse& res)>;

struct Route {
  std::string method;
  std::string pattern;
  std::regex regex;
  HttpHandler handler;
  Lane lane;
  QuickHandler quick;  // may be empty
};

class Router {
 public:
  void Get(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  void Post(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  void Put(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  void Patch(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  void Delete(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  void Options(const std::string& pattern, HttpHandler handler, Lane lane = Lane::kWorkers);
  // POST whose requests `quick` may answer at once, the others going to
  // `handler` on `lane`.
  void PostTryingAtOnce(const std::string& pattern, QuickHandler quick, HttpHandler handler,
                        Lane lane = Lane::kWorkers);

  // The route for `method` and `path`, with the pattern's groups in
  // `*matches`; null when none matches.
  const Route* Find(const std::string& method, const std::string& path,
                    std::vector<std::string>* matches) const;

  // Whether `method` is one that routes can be registered for (or HEAD).
  static bool KnownMethod(const std::string& method);

 private:
  void Add(const char* method, const std::string& pattern, HttpHandler handler, Lane lane);
  std::vector<Route> routes_;
};

}  // namespace zevo::server
