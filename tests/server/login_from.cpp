#include "tests/server/login_from.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace zevo::test {
namespace {

constexpr timeval kTimeout{60, 0};  // a loaded machine may be slow to answer

sockaddr_in Address(const std::string& ip, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  (void)inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
  return address;
}

std::string Exchange(int port, const std::string& source, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kTimeout, sizeof kTimeout);
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kTimeout, sizeof kTimeout);
  const sockaddr_in from = Address(source, 0);
  const sockaddr_in to = Address("127.0.0.1", port);
  std::string answer;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  (void)close(fd);
  return answer;
}

}  // namespace

Reply LoginFrom(int port, const std::string& source, const std::string& user,
                const std::string& password) {
  Json::Value body(Json::objectValue);
  body["user"] = user;
  body["password"] = password;
  const std::string text = body.toStyledString();
  const std::string answer =
      Exchange(port, source,
               "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
               "Content-Type: application/json\r\nContent-Length: " +
                   std::to_string(text.size()) + "\r\n\r\n" + text);
  Reply reply;
  const size_t headEnd = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
  reply.status = std::stoi(answer.substr(9, 3));
  std::istringstream head(answer.substr(0, headEnd));
  std::string line;
  std::getline(head, line);  // the status line
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    reply.headers.emplace(line.substr(0, colon),
                          value == std::string::npos ? "" : line.substr(value));
  }
  reply.body = answer.substr(headEnd + 4);
  reply.json = ParseJson(reply.body);
  return reply;
}

}  // namespace zevo::test
