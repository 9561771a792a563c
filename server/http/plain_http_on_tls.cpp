#include "server/http/plain_http_on_tls.h"

#include <errno.h>
#include <stdint.h>
#include <sys/socket.h>

#include <string>

namespace zevo::server {
namespace {

// Static: nothing of the request (its Host, its path) is echoed, so the
// page can carry nothing a client sent.
constexpr char kPage[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Use https://</title>"
    "</head>\n<body><h1>This address speaks HTTPS only</h1>\n<p>The administration page is "
    "served over HTTPS: open the same address with <strong>https://</strong> in place of "
    "<strong>http://</strong>.</p></body></html>\n";

std::string Reply() {
  return std::string("HTTP/1.1 400 Bad Request\r\n"
                     "Content-Type: text/html; charset=utf-8\r\n"
                     "Content-Length: ") +
         std::to_string(sizeof kPage - 1) +
         "\r\n"
         "Connection: close\r\n"
         "Cache-Control: no-store\r\n"
         "Content-Security-Policy: default-src 'none'\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "X-Frame-Options: DENY\r\n"
         "Referrer-Policy: no-referrer\r\n"
         "\r\n" +
         kPage;
}

// Reads of the request that arrived are dropped, up to this much, so that
// closing the connection does not reset it under the reply.
constexpr size_t kMaxDrained = 16 * 1024;

int SocketOf(gnutls_transport_ptr_t pointer) {
  return static_cast<int>(reinterpret_cast<intptr_t>(pointer));
}

ssize_t SocketRead(gnutls_transport_ptr_t pointer, void* data, size_t size) {
  return recv(SocketOf(pointer), data, size, 0);
}

void AnswerInPlain(int fd) {
  char dropped[4096];
  for (size_t total = 0; total < kMaxDrained;) {
    const ssize_t got = recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  const std::string reply = Reply();
  // Far smaller than any socket's send buffer: one send, never waited on.
  (void)send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)shutdown(fd, SHUT_WR);
}

// The session's first read. Its transport's read pointer is the session
// itself (set below); the write pointer is still the socket.
ssize_t FirstRead(gnutls_transport_ptr_t pointer, void* data, size_t size) {
  auto* session = static_cast<gnutls_session_t>(pointer);
  gnutls_transport_ptr_t readPointer = nullptr;
  gnutls_transport_ptr_t socketPointer = nullptr;
  gnutls_transport_get_ptr2(session, &readPointer, &socketPointer);
  const int fd = SocketOf(socketPointer);
  unsigned char first = 0;
  const ssize_t peeked = recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked <= 0) return peeked;  // nothing yet (errno EAGAIN), or the client left
  gnutls_transport_set_ptr2(session, socketPointer, socketPointer);
  gnutls_transport_set_pull_function(session, SocketRead);
  if (first < 'A' || first > 'Z') return SocketRead(socketPointer, data, size);
  AnswerInPlain(fd);
  errno = ECONNRESET;
  return -1;
}

}  // namespace

void AnswerPlainHttpOnTls(gnutls_session_t session) {
  gnutls_transport_ptr_t readPointer = nullptr;
  gnutls_transport_ptr_t socketPointer = nullptr;
  gnutls_transport_get_ptr2(session, &readPointer, &socketPointer);
  gnutls_transport_set_ptr2(session, session, socketPointer);
  gnutls_transport_set_pull_function(session, FirstRead);
}

}  // namespace zevo::server
