#include "server/http/http_server.h"

#include "server/http/api_pipeline.h"
#include "server/http/body_limits.h"
#include "server/http/json_reply.h"
#include "server/http/security_headers.h"

namespace zevo::server {
namespace {

// Requests one connection may carry before it is closed and opened anew.
constexpr size_t kKeepAliveRequests = 1000;

struct StatusReason {
  int status;
  const char* reason;
};

// Replies the library makes on its own, before any route runs.
constexpr StatusReason kLibraryRefusals[] = {
    {400, "the request is not valid HTTP"},
    {404, "no such resource"},
    {405, "method not allowed"},
    {411, "a request body needs a Content-Length"},
    {413, "the body is larger than 64 KiB"},
    {414, "the request's path is too long"},
    {416, "range not satisfiable"},
    {500, "internal error"},
};

std::string LibraryReason(int status) {
  for (const StatusReason& row : kLibraryRefusals) {
    if (row.status == status) return row.reason;
  }
  return "request refused";
}

}  // namespace

std::unique_ptr<httplib::Server> MakeHttpServer(const std::string& tlsCert,
                                                const std::string& tlsKey, int workers,
                                                std::string* error) {
  std::unique_ptr<httplib::Server> server;
  if (tlsCert.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    server = std::make_unique<httplib::SSLServer>(tlsCert.c_str(), tlsKey.c_str());
    if (!server->is_valid()) {
      *error = "cannot use the TLS certificate " + tlsCert + " with the key " + tlsKey;
      return nullptr;
    }
  }
  const auto poolSize = static_cast<size_t>(workers);
  server->new_task_queue = [poolSize] { return new httplib::ThreadPool(poolSize); };
  server->set_read_timeout(kQuietConnectionSeconds, 0);
  server->set_write_timeout(kQuietConnectionSeconds, 0);
  server->set_keep_alive_timeout(kQuietConnectionSeconds);
  server->set_keep_alive_max_count(kKeepAliveRequests);
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    return RefuseUnboundedBodies(req, res, kMaxBodyBytes);
  });
  // Replies go out in more than one write: without this, Nagle's algorithm
  // and the peer's delayed acknowledgement add tens of milliseconds.
  server->set_tcp_nodelay(true);
  server->set_default_headers(CommonHeaders());
  // Routes answer with their own JSON bodies; fill in only the library's
  // bare error replies.
  const httplib::Server::HandlerWithResponse fillBareErrors =
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Refuse(res, res.status, LibraryReason(res.status));
        return httplib::Server::HandlerResponse::Handled;
      };
  server->set_error_handler(fillBareErrors);
  // A route that throws answers 500 and the server carries on.
  server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Refuse(res, 500, "internal error");
      });
  return server;
}

}  // namespace zevo::server
