// The server's listening socket, made by us rather than by the HTTP
// library so that it is ours alone: SO_REUSEADDR (a restart need not wait
// for old connections to time out) but never SO_REUSEPORT, with which a
// second server on the same port would silently share its connections.
#pragma once

#include <sys/socket.h>

#include <string>

namespace zevo::server {

// Listens on `host` (a numeric address or a name) and `port` (0: any free
// one). The socket, or -1 with `*error`: "cannot listen on LISTEN: REASON",
// "address already in use" when another socket holds the port.
int ListenOn(const std::string& host, int port, const std::string& listen, std::string* error);

// The port a listening socket got.
int PortOf(int socket);

// An IPv4 or IPv6 address as text ("127.0.0.1", "::1"); "" for null or
// another family.
std::string AddressText(const sockaddr* address);

}  // namespace zevo::server
