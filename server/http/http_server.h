// The HTTP (or HTTPS) server: libmicrohttpd keeps every connection in one
// event loop (epoll) and reads requests under the bounds of
// request_bounds.h and the deadlines of connection_table.h; a request
// whose route may block is suspended while a pool of workers runs it, so
// a slow call, a slow login or a slow client holds no thread that other
// requests need; a reply the route holds back (HttpResponse::notBefore)
// waits on a timer, holding no worker either. Every reply carries the
// common security headers, and under TLS Strict-Transport-Security.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/http/connection_table.h"
#include "server/http/host_check.h"
#include "server/http/router.h"

namespace zevo::server {

struct HttpSettings {
  int listenSocket = -1;  // listening already (listen_socket.h); the server takes it
  std::string tlsCert;    // "" for plain HTTP, else the certificate and key files (PEM)
  std::string tlsKey;
  int workers = 8;        // threads for the routes of Lane::kWorkers (serve: DefaultWorkers)
  int loginWorkers = 16;  // threads for the routes of Lane::kLogins
  size_t connectionsPerAddress = kMaxConnectionsPerAddress;
  // Whether a request's head carries a live session: asked on the event
  // loop once per request, so it must not wait. Such a request is not cut
  // short to make room for others (connection_table.h); none when unset.
  std::function<bool(const HttpRequest& head)> withSession;
  // Each part of a request, and a quiet connection (connection_table.h).
  std::chrono::seconds requestPartTime = kRequestPartTime;
};

class HttpServer {
 public:
  // Serves `router` (which must outlive the server) to the names `hosts`
  // allows. Null, with `*error`, when it cannot start (a certificate or key
  // that cannot be used).
  static std::unique_ptr<HttpServer> Start(const HttpSettings& settings, const Router& router,
                                           const AllowedHosts& hosts, std::string* error);
  ~HttpServer();

  // Stops accepting, closes every connection without a call in progress at
  // once and the others after their reply.
  void BeginStop();
  // Waits for the connections to end. False when calls were still running
  // at `deadline`: the server is then left running and must not be
  // destroyed (the caller ends the process).
  bool FinishStop(std::chrono::steady_clock::time_point deadline);

  class Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zevo::server
