// A raw TCP connection to the server, for clients that misbehave: half
// requests, trickled bytes, floods, pipelines, many connections at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zevo::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `source` (any 127.0.0.0/8 address, so
  // that a test can be many clients); not ok() when the connect failed.
  explicit RawConnection(int port, const std::string& source = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Writes all of `data`; false when the server closed the connection.
  bool Send(const std::string& data);
  // Reads `count` whole replies (status line, headers, Content-Length body)
  // within `limit`; the text read so far when the connection ends or the
  // time is up.
  std::string ReadReplies(size_t count, std::chrono::seconds limit = std::chrono::seconds(30));
  // Waits up to `limit` for the server to close the connection, reading and
  // dropping whatever it sends; true when it did.
  bool ClosedByServerWithin(std::chrono::seconds limit);

 private:
  int fd_ = -1;
};

// The status codes of the replies in `text`, in order.
std::vector<int> StatusCodes(const std::string& text);

// The resident memory of process `pid` (VmRSS), in KiB; -1 when unknown.
long ResidentKiB(pid_t pid);

// Raises this process's limit on open files to at least `count`.
void AllowOpenFiles(size_t count);

}  // namespace zevo::test
