/*
 * Speaks to the server over plain loopback sockets, so that a test decides every byte sent and
 * sees replies as raw text. A connection is usable only when its constructor left a descriptor in
 * fd_; a failed bind or connect leaves -1. ReadReplies gathers text and StatusCodes later splits
 * it, both finding boundaries with ReplyEnd, so they agree on where a reply ends. Waits for the
 * server poll in short slices against a steady-clock deadline.
 */
#include "tests/server/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(const std::string& address, int port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(static_cast<uint16_t>(port));
  (void)inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
  return socketAddress;
}

// The end of the first whole reply in `text`, or npos.
size_t ReplyEnd(const std::string& text, size_t from) {
  const size_t head = text.find("\r\n\r\n", from);
  if (head == std::string::npos) return std::string::npos;
  size_t length = 0;
  const size_t field = text.find("\r\nContent-Length: ", from);
  // A field beyond this head belongs to a body or a later reply and is ignored; with none, the
  // body counts as empty. 18 is the length of the searched text.
  if (field != std::string::npos && field < head) {
    length = std::strtoul(text.c_str() + field + 18, nullptr, 10);
  }
  // With the head ending at 34 and a Content-Length of 2, the end is 34 + 4 + 2 = 40; while only
  // 39 bytes are there, the reply is not whole and gives npos.
  const size_t end = head + 4 + length;
  return end <= text.size() ? end : std::string::npos;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& source) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const sockaddr_in from = Loopback(source, 0);
  const sockaddr_in to = Loopback("127.0.0.1", port);
  // Binding first fixes the source address the server sees; its port 0 lets the kernel pick a free
  // one.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    (void)close(fd);
    return;
  }
  fd_ = fd;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) (void)close(fd_);
}

bool RawConnection::Send(const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the whole
    // test process.
    const ssize_t wrote = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += static_cast<size_t>(wrote);
  }
  return true;
}

std::string RawConnection::ReadReplies(size_t count, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::string text;
  size_t end = 0;
  size_t found = 0;
  while (found < count && Clock::now() < deadline) {
    // One read may bring several replies, so those already in text are counted before waiting for
    // more.
    const size_t next = ReplyEnd(text, end);
    if (next != std::string::npos) {
      end = next;
      ++found;
      continue;
    }
    pollfd pending{fd_, POLLIN, 0};
    if (poll(&pending, 1, 100) <= 0) continue;
    char buffer[16384];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

bool RawConnection::ClosedByServerWithin(std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd pending{fd_, POLLIN, 0};
    if (poll(&pending, 1, 200) > 0) {
      char buffer[4096];
      if (read(fd_, buffer, sizeof buffer) <= 0) return true;
    }
  }
  return false;
}

std::vector<int> StatusCodes(const std::string& text) {
  std::vector<int> codes;
  size_t at = 0;
  // A last reply that is cut short still gives its code, then ends the loop.
  while (text.compare(at, 9, "HTTP/1.1 ") == 0) {
    codes.push_back(std::atoi(text.c_str() + at + 9));
    at = ReplyEnd(text, at);
    if (at == std::string::npos) break;
  }
  return codes;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void AllowOpenFiles(size_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count) return;
  limit.rlim_cur = std::min<rlim_t>(count, limit.rlim_max);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace zevo::test
