/*
 * Opens the listening TCP socket and turns socket addresses back into ports and text. A host may
 * resolve to several addresses; they are tried in the resolver's order until one can be bound and
 * listened on, and the caller then owns the descriptor. A failed attempt leaves its errno value,
 * which becomes text only when no address worked.
 */
#include "server/http/listen_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"

namespace zevo::server {
namespace {

constexpr int kBacklog = SOMAXCONN;

int ListenOnAddress(const addrinfo& address, int* failure) {
  // Close-on-exec keeps a program started by this process from inheriting the socket and holding
  // the port.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    *failure = errno;
    return -1;
  }
  const int on = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // On failure errno is copied before close, which may change it.
  if (bind(fd, address.ai_addr, address.ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
    *failure = errno;
    (void)close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ListenOn(const std::string& host, int port, const std::string& listen, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    *error = "cannot listen on " + listen + ": " + gai_strerror(status);
    return -1;
  }
  int failure = 0;
  int fd = -1;
  // Each failed attempt overwrites `failure`, so the reason reported is that of the last address
  // tried.
  for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
    fd = ListenOnAddress(*address, &failure);
  }
  freeaddrinfo(found);
  if (fd < 0) {
    const std::string reason = failure == EADDRINUSE ? "address already in use" : base::ErrnoText(failure);
    *error = "cannot listen on " + listen + ": " + reason;
  }
  return fd;
}

int PortOf(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET6) {
    // Ports are stored in network byte order: 8443 is the bytes 0x20 0xFB, which a little-endian
    // machine would read as 64288 without ntohs.
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return "";
  if (address->sa_family == AF_INET) {
    (void)inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
  } else if (address->sa_family == AF_INET6) {
    (void)inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
  }
  return text;
}

}  // namespace zevo::server
