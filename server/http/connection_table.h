// Every open connection of the server, with the bounds on each: how many
// may come from one address and in all, and the absolute deadline by which
// a connection must have sent what it owes, whatever it trickles. A
// thread of its own closes (shuts down) a connection whose deadline passed;
// the event loop then sees it end and frees it.
//
// A connection's deadline: 10 s from its opening or from its last reply for
// the request line and headers (so an idle keep-alive connection closes
// after 10 s), 10 s more from the headers for the body, none while a call
// runs, and 10 s from the reply's start for the client to take it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zevo::server {

constexpr std::chrono::seconds kRequestPartTime{10};
constexpr size_t kMaxConnectionsPerAddress = 32;  // by default
constexpr size_t kMaxConnections = 1024;
// Refusals of new connections are logged at most this often, with their count.
constexpr std::chrono::seconds kRefusalLogInterval{60};

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Entry {
    int fd = -1;
    std::string address;
    Clock::time_point deadline = Clock::time_point::max();
    bool busy = false;     // a call in progress, or its reply going out
    bool closing = false;  // shut down by the table: only the loop's cleanup is left
  };

  ConnectionTable(size_t perAddress, size_t total);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Whether a new connection from `address` stays within the limits; it is
  // counted from now on, a refusal is counted for the log. Every connection
  // admitted is then Opened() and Closed() (the library sets up nothing that
  // can fail between the two but on running out of memory).
  bool MayAccept(const std::string& address);
  // A connection admitted; its deadline for the first request starts.
  Entry* Opened(int fd, const std::string& address);
  // The event loop freed it: the descriptor is no longer the table's to touch.
  void Closed(Entry* entry);

  // The request's headers are in: its body (if any) must follow within the time.
  void HeadersRead(Entry* entry);
  // A call runs for it: no deadline until its reply.
  void CallStarted(Entry* entry);
  // Its reply starts going out: the client must take it within the time.
  void ReplyQueued(Entry* entry);
  // The reply went out whole: the next request's time starts, or, once the
  // server stops, the connection closes.
  void ReplySent(Entry* entry);

  // The server stops: every connection without a call in progress closes
  // now, the others once their reply has gone out.
  void Stop();
  bool stopping() const;
  size_t size() const;

 private:
  void Watch();
  void CloseLocked(Entry* entry);
  void LogRefusalsLocked(Clock::time_point now);

  const size_t perAddress_;
  const size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::set<Entry*> entries_;
  std::map<std::string, size_t> perAddressCount_;  // admitted, not yet closed
  size_t admitted_ = 0;
  size_t refusedUnlogged_ = 0;
  Clock::time_point lastRefusalLog_{};
  bool everLogged_ = false;
  bool stopping_ = false;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace zevo::server
