#include "server/http/http_server.h"

#include <microhttpd.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/http/connection_table.h"
#include "server/http/json_reply.h"
#include "server/http/listen_socket.h"
#include "server/http/plain_http_on_tls.h"
#include "server/http/reply_timer.h"
#include "server/http/request_bounds.h"
#include "server/http/request_target.h"
#include "server/http/security_headers.h"
#include "server/http/worker_pool.h"
#include "server/metrics/server_metrics.h"

namespace zevo::server {
namespace {

// Room for a request's line and headers (at most 8 + 16 KiB, checked by
// request_bounds.h), the parsed headers and the reply's headers;
// libmicrohttpd refuses a request whose head does not fit, so nothing past
// this is ever buffered. Above 32 KiB the library maps each connection's
// memory on its own, and unmaps it when the connection ends, so the
// server's memory goes back down after a crowd of connections.
constexpr size_t kConnectionMemory = 40 * 1024;
// Event-loop threads, each with its own epoll set; connections are spread
// over them, so one loop that the scheduler holds back stalls few.
constexpr unsigned kEventThreads = 4;
// A request refused from its headers alone still has its body read (and
// dropped) up to this much, so that the client, which may be writing it
// still, gets the refusal and the connection stays in step; past this the
// connection is closed with the refusal.
constexpr size_t kMaxDiscardedBytes = 1024 * 1024;

// TLS 1.3, and TLS 1.2 with ECDHE and AEAD suites only: no static RSA key
// exchange, no CBC, no SHA-1 MACs.
constexpr char kTlsPriorities[] =
    "SECURE:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:"
    "-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:-MAC-ALL:+AEAD:%SERVER_PRECEDENCE";
constexpr char kStrictTransportSecurity[] = "max-age=31536000";

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *contents = text.str();
  return !in.bad() && !contents->empty();
}

// One request on its way through the server, from its request line to the
// end of its reply.
struct RequestState {
  enum class Phase { kBody, kRunning, kReady, kQueued };
  std::string target;  // as sent
  Phase phase = Phase::kBody;
  HttpRequest request;
  const Route* route = nullptr;
  HttpResponse response;
  bool closeAfter = false;
  BoundRefusal refusal;  // decided from the headers, answered after the body
  size_t discarded = 0;  // bytes of the refused request's body dropped so far
};

}  // namespace

class HttpServer::Impl {
 public:
  Impl(const HttpSettings& settings, const Router& router, const AllowedHosts& hosts)
      : router_(router),
        hosts_(hosts),
        tls_(!settings.tlsCert.empty()),
        listenSocket_(settings.listenSocket),
        withSession_(settings.withSession),
        table_(settings.connectionsPerAddress, kMaxConnectionsPerNetwork, kMaxConnections,
               settings.requestPartTime),
        quietSeconds_(static_cast<unsigned>(settings.requestPartTime.count())),
        workers_(settings.workers),
        logins_(settings.loginWorkers) {}

  ~Impl() {
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    if (listenSocket_ >= 0) (void)close(listenSocket_);
  }

  bool Start(const HttpSettings& settings, std::string* error);
  void BeginStop();
  bool FinishStop(std::chrono::steady_clock::time_point deadline);

 private:
  static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t);
  static void Notify(void* cls, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code);
  static void* BeginRequest(void* cls, const char* uri, MHD_Connection* connection);
  static void Completed(void* cls, MHD_Connection* connection, void** requestContext,
                        MHD_RequestTerminationCode code);
  static MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* uploadData,
                           size_t* uploadSize, void** requestContext);

  MHD_Result ReadHead(MHD_Connection* connection, RequestState* state, const char* method,
                      const char* version);
  MHD_Result ReadBody(MHD_Connection* connection, RequestState* state, const char* data,
                      size_t* size);
  MHD_Result Dispatch(MHD_Connection* connection, RequestState* state);
  bool TryQuick(RequestState* state) const;
  void RunRoute(RequestState* state) const;
  MHD_Result Reply(MHD_Connection* connection, RequestState* state);
  BoundRefusal CheckRoute(RequestState* state) const;
  MHD_Result RefuseNow(MHD_Connection* connection, RequestState* state, int status,
                       const std::string& reason, bool close);
  static ConnectionTable::Entry* EntryOf(MHD_Connection* connection);

  const Router& router_;
  const AllowedHosts& hosts_;
  const bool tls_;
  int listenSocket_;
  const std::function<bool(const HttpRequest&)> withSession_;
  std::string cert_;
  std::string key_;
  ConnectionTable table_;
  const unsigned quietSeconds_;
  ReplyTimer heldReplies_;  // before the workers, whose last jobs may still hold a reply
  WorkerPool workers_;
  WorkerPool logins_;
  MHD_Daemon* daemon_ = nullptr;
};

bool HttpServer::Impl::Start(const HttpSettings& settings, std::string* error) {
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC;
  if (tls_) {
    if (!ReadWholeFile(settings.tlsCert, &cert_) || !ReadWholeFile(settings.tlsKey, &key_)) {
      *error = "cannot use the TLS certificate " + settings.tlsCert + " with the key " +
               settings.tlsKey;
      return false;
    }
    flags |= MHD_USE_TLS;
  }
  // The table refuses at its own limits (and logs it); the library's limit,
  // shared among the event threads, is only a backstop that each thread's
  // share never reaches first.
  const MHD_OptionItem common[] = {
      {MHD_OPTION_LISTEN_SOCKET, listenSocket_, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, kEventThreads, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT,
       static_cast<intptr_t>(kEventThreads * (kMaxConnections + kClosingAllowance + 1)),
       nullptr},
      // Seconds without any traffic after which libmicrohttpd closes a
      // connection (the table's deadlines are stricter; this also covers a
      // stalled reader).
      {MHD_OPTION_CONNECTION_TIMEOUT, quietSeconds_, nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Notify), this},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), this},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&BeginRequest), this},
      {MHD_OPTION_END, 0, nullptr},
  };
  const MHD_OptionItem secure[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, cert_.data()},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data()},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
      {MHD_OPTION_END, 0, nullptr},
  };
  daemon_ = MHD_start_daemon(flags, 0, &Accept, this, &Answer, this, MHD_OPTION_ARRAY, common,
                             MHD_OPTION_ARRAY, tls_ ? secure : &secure[3], MHD_OPTION_END);
  if (daemon_ == nullptr) {
    *error = tls_ ? "cannot use the TLS certificate " + settings.tlsCert + " with the key " +
                        settings.tlsKey
                  : std::string("cannot start the HTTP server");
    return false;
  }
  listenSocket_ = -1;  // the library's now: MHD_stop_daemon closes it
  return true;
}

void HttpServer::Impl::BeginStop() {
  // No MHD_quiesce_daemon: with a pool of epoll threads it takes the
  // listening socket out of each thread's epoll set from this thread while
  // that thread may be doing the same, and the loser aborts the process
  // ("Failed to remove listen FD from epoll set"), even with the socket
  // left open. The table refuses every new connection from now on instead
  // (the library accepts and closes it at once), and MHD_stop_daemon closes
  // the listening socket itself.
  heldReplies_.Hurry();
  table_.Stop();
}

bool HttpServer::Impl::FinishStop(std::chrono::steady_clock::time_point deadline) {
  while (table_.size() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  return true;
}

ConnectionTable::Entry* HttpServer::Impl::EntryOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<ConnectionTable::Entry*>(info->socket_context);
}

MHD_Result HttpServer::Impl::Accept(void* cls, const sockaddr* address, socklen_t) {
  auto* self = static_cast<Impl*>(cls);
  return self->table_.MayAccept(AddressText(address)) ? MHD_YES : MHD_NO;
}

void HttpServer::Impl::Notify(void* cls, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* fd =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* client =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    *socketContext = self->table_.Opened(fd == nullptr ? -1 : fd->connect_fd,
                                         AddressText(client == nullptr ? nullptr : client->client_addr));
    if (self->tls_) {
      const MHD_ConnectionInfo* tls =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
      if (tls != nullptr && tls->tls_session != nullptr) {
        AnswerPlainHttpOnTls(static_cast<gnutls_session_t>(tls->tls_session));
      }
    }
  } else if (*socketContext != nullptr) {
    self->table_.Closed(static_cast<ConnectionTable::Entry*>(*socketContext));
    *socketContext = nullptr;
  }
}

void* HttpServer::Impl::BeginRequest(void*, const char* uri, MHD_Connection*) {
  auto* state = new RequestState;
  state->target = uri;
  return state;
}

void HttpServer::Impl::Completed(void* cls, MHD_Connection* connection, void** requestContext,
                                 MHD_RequestTerminationCode code) {
  auto* self = static_cast<Impl*>(cls);
  auto* state = static_cast<RequestState*>(*requestContext);
  ConnectionTable::Entry* entry = EntryOf(connection);
  if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK && entry != nullptr) self->table_.ReplySent(entry);
  delete state;
  *requestContext = nullptr;
}

MHD_Result HttpServer::Impl::Answer(void* cls, MHD_Connection* connection, const char*,
                                    const char* method, const char* version,
                                    const char* uploadData, size_t* uploadSize,
                                    void** requestContext) {
  auto* self = static_cast<Impl*>(cls);
  auto* state = static_cast<RequestState*>(*requestContext);
  if (state == nullptr) return MHD_NO;  // no request line seen: cannot happen
  if (state->route == nullptr && state->refusal.status == 0 &&
      state->phase == RequestState::Phase::kBody) {
    return self->ReadHead(connection, state, method, version);
  }
  switch (state->phase) {
    case RequestState::Phase::kBody:
      if (*uploadSize > 0) return self->ReadBody(connection, state, uploadData, uploadSize);
      if (state->refusal.status != 0) {
        return self->RefuseNow(connection, state, state->refusal.status, state->refusal.reason,
                               false);
      }
      return self->Dispatch(connection, state);
    case RequestState::Phase::kReady:
      return self->Reply(connection, state);
    case RequestState::Phase::kRunning:
    case RequestState::Phase::kQueued:
      *uploadSize = 0;
      return MHD_YES;
  }
  return MHD_NO;
}

MHD_Result HttpServer::Impl::ReadHead(MHD_Connection* connection, RequestState* state,
                                      const char* method, const char* version) {
  HttpRequest& request = state->request;
  request.method = method;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* headers, MHD_ValueKind, const char* name, const char* value) {
        static_cast<Headers*>(headers)->emplace(name, value == nullptr ? "" : value);
        return MHD_YES;
      },
      &request.headers);
  const MHD_ConnectionInfo* client =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  request.remoteAddress = AddressText(client == nullptr ? nullptr : client->client_addr);
  SplitTarget(state->target, &request.path, &request.params);

  BoundRefusal refusal =
      CheckRequestLine(request.method.size() + 1 + state->target.size() + 1 + strlen(version));
  size_t bodyBytes = 0;
  if (refusal.status == 0) refusal = CheckHeaders(request.method, request.headers, &bodyBytes);
  // A body whose end cannot be found safely (no length, a transfer coding,
  // two framings, two hosts): refused, and the connection closed, so that
  // nothing the client sent after the head is read as another request. A
  // body chunked and nothing else has an end the library finds: it is
  // dropped first (up to the bound), so that the client, which may be
  // writing it still, gets the refusal.
  const bool chunkedAlone = refusal.status == 411 && request.headers.count("Transfer-Encoding") == 1 &&
                            LowerCase(request.HeaderValue("Transfer-Encoding")) == "chunked";
  if (refusal.status != 0 && refusal.status != 413 && !chunkedAlone) {
    return RefuseNow(connection, state, refusal.status, refusal.reason, true);
  }
  if (chunkedAlone) state->closeAfter = true;
  if (refusal.status == 0) refusal = CheckRoute(state);
  // A client that waits to be told to send its body, or one that would send
  // more than is worth dropping, is answered at once.
  if (refusal.status != 0 &&
      (bodyBytes > kMaxDiscardedBytes || request.HasHeader(MHD_HTTP_HEADER_EXPECT))) {
    return RefuseNow(connection, state, refusal.status, refusal.reason, true);
  }
  if (ConnectionTable::Entry* entry = EntryOf(connection)) {
    table_.HeadersRead(entry, withSession_ && withSession_(request));
  }
  state->refusal = refusal;
  if (refusal.status == 0) request.body.reserve(bodyBytes);
  return MHD_YES;
}

BoundRefusal HttpServer::Impl::CheckRoute(RequestState* state) const {
  HttpRequest& request = state->request;
  if (!hosts_.Allows(request.HeaderValue("Host"))) {
    return {421, "this server does not answer to that host name"};
  }
  if (request.method == "POST" && request.HasHeader("Origin") &&
      !SameOrigin(request.HeaderValue("Origin"), request.HeaderValue("Host"), tls_)) {
    return {403, "the request comes from another site's page"};
  }
  if (!Router::KnownMethod(request.method)) return {400, "the request is not valid HTTP"};
  state->route = router_.Find(request.method, request.path, &request.matches);
  if (state->route == nullptr) return {404, "no such resource"};
  return {};
}

MHD_Result HttpServer::Impl::ReadBody(MHD_Connection* connection, RequestState* state,
                                      const char* data, size_t* size) {
  const size_t got = *size;
  *size = 0;
  if (state->refusal.status == 0) {
    // The library delivers no more than the stated length, itself bounded.
    state->request.body.append(data, got);
    return MHD_YES;
  }
  state->discarded += got;
  if (state->discarded <= kMaxDiscardedBytes) return MHD_YES;
  return RefuseNow(connection, state, state->refusal.status, state->refusal.reason, true);
}

// A quick handler that declines, or throws, leaves the request to its lane
// with a fresh response; the lane's handler then answers it as ever.
bool HttpServer::Impl::TryQuick(RequestState* state) const {
  try {
    if (state->route->quick(state->request, state->response)) return true;
  } catch (...) {
  }
  state->response = HttpResponse();
  return false;
}

void HttpServer::Impl::RunRoute(RequestState* state) const {
  try {
    state->route->handler(state->request, state->response);
  } catch (...) {
    state->response = HttpResponse();
    Refuse(state->response, 500, "internal error");
  }
}

MHD_Result HttpServer::Impl::Dispatch(MHD_Connection* connection, RequestState* state) {
  if (state->route->quick && TryQuick(state)) return Reply(connection, state);
  if (state->route->lane == Lane::kAtOnce) {
    RunRoute(state);
    return Reply(connection, state);
  }
  state->phase = RequestState::Phase::kRunning;
  if (ConnectionTable::Entry* entry = EntryOf(connection)) table_.CallStarted(entry);
  MHD_suspend_connection(connection);
  WorkerPool& pool = state->route->lane == Lane::kLogins ? logins_ : workers_;
  pool.Run([this, connection, state] {
    RunRoute(state);
    const auto resume = [connection, state] {
      state->phase = RequestState::Phase::kReady;
      // The connection (and `state`) may be gone as soon as this returns.
      MHD_resume_connection(connection);
    };
    const auto notBefore = state->response.notBefore;
    if (notBefore > std::chrono::steady_clock::now()) {
      heldReplies_.RunAt(notBefore, resume);
    } else {
      resume();
    }
  });
  return MHD_YES;
}

MHD_Result HttpServer::Impl::RefuseNow(MHD_Connection* connection, RequestState* state, int status,
                                       const std::string& reason, bool close) {
  Refuse(state->response, status, reason);
  state->closeAfter = state->closeAfter || close;
  return Reply(connection, state);
}

MHD_Result HttpServer::Impl::Reply(MHD_Connection* connection, RequestState* state) {
  HttpResponse& res = state->response;
  metrics::CountHttpReply(state->route == nullptr ? nullptr : &state->route->pattern, res.status);
  // The body moves into the buffer the library sends from, and is freed
  // with the reply: built once, never copied.
  auto* body = new std::string(std::move(res.body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); },
      body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  static const Headers kCommon = CommonHeaders();
  for (const auto& [name, value] : kCommon) {
    (void)MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  if (tls_) {
    (void)MHD_add_response_header(response, "Strict-Transport-Security", kStrictTransportSecurity);
  }
  for (const auto& [name, value] : res.headers) {
    (void)MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  if (state->closeAfter || table_.stopping()) {
    (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  state->phase = RequestState::Phase::kQueued;
  if (ConnectionTable::Entry* entry = EntryOf(connection)) table_.ReplyQueued(entry);
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(res.status), response);
  MHD_destroy_response(response);
  return queued;
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

std::unique_ptr<HttpServer> HttpServer::Start(const HttpSettings& settings, const Router& router,
                                              const AllowedHosts& hosts, std::string* error) {
  auto impl = std::make_unique<Impl>(settings, router, hosts);
  if (!impl->Start(settings, error)) return nullptr;
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

void HttpServer::BeginStop() { impl_->BeginStop(); }

bool HttpServer::FinishStop(std::chrono::steady_clock::time_point deadline) {
  return impl_->FinishStop(deadline);
}

}  // namespace zevo::server
