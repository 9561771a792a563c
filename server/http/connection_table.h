// Every open connection of the server, with the bounds on each: how many
// may come from one address, from one network (client_network.h) and in
// all, and the absolute deadline by which a connection must have sent what
// it owes, whatever it trickles. A thread of its own closes (shuts down) a
// connection whose deadline passed; the event loop then sees it end and
// frees it.
//
// A connection's deadline: 10 s from its opening or from its last reply for
// the request line and headers (so an idle keep-alive connection closes
// after 10 s; 2 s while the table is over its high-water mark, unless its
// last request carried a live session), 10 s more from the headers for the
// body of a request with a live session and 2 s for one without (a login's
// body is tiny), none while a call runs, and 10 s from the reply's start
// for the client to take it.
//
// The table makes room: a new connection that finds its network's share or
// the whole table full closes the connection there served longest ago (by
// its opening or its last reply's start) that is neither in a call nor
// known to carry a live session: a silent one, one trickling its head or
// its body, one idle after a request without a session. So a crowd,
// whatever it sends, never keeps a client out, and a connection of a
// logged-in client is closed for room only when no such other one is left
// (then the one idle longest). Only one address over its own bound, or a
// table of connections all busy, is refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zevo::server {

constexpr std::chrono::seconds kRequestPartTime{10};
// The head's time once the table holds more than kHighWaterShare of its total.
constexpr std::chrono::seconds kCrowdedHeadTime{2};
// The body's time of a request that carries no live session.
constexpr std::chrono::seconds kSessionlessBodyTime{2};
constexpr double kHighWaterShare = 0.75;
constexpr size_t kMaxConnectionsPerAddress = 32;  // by default
constexpr size_t kMaxConnectionsPerNetwork = 128;  // a /24 or /64; at least the per-address bound
constexpr size_t kMaxConnections = 1024;
// Connections closed to make room wait for the event loop to free them (a
// burst of accepts may come first); at most this many more than the total
// are open meanwhile.
constexpr size_t kClosingAllowance = 512;
// Refusals of new connections are logged at most this often, with their count.
constexpr std::chrono::seconds kRefusalLogInterval{60};

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Entry {
    int fd = -1;
    std::string address;
    std::string network;
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point headSince{};  // when it began to owe its current request
    // The table's turn at its opening or at its latest reply's start: the
    // order in which its client was last served. Taken when the reply
    // starts rather than when the event loop reports it sent, which may be
    // after the client has been served again on later connections.
    std::uint64_t servedTurn = 0;
    bool awaitingHead = true;  // no whole request head since its opening or its last reply
    bool withSession = false;  // its latest request head carried a live session
    bool busy = false;     // a call in progress, or its reply going out
    bool closing = false;  // shut down by the table: only the loop's cleanup is left
  };

  // `perNetwork` is raised to `perAddress` when lower. `partTime`: each
  // part's time (kRequestPartTime; the tests' own server may lengthen it).
  ConnectionTable(size_t perAddress, size_t perNetwork, size_t total,
                  std::chrono::seconds partTime = kRequestPartTime);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Whether a new connection from `address` may come in, room made for it
  // if need be; it is counted from now on, a refusal is counted for the
  // log. Every connection admitted is then Opened() and Closed() (the
  // library sets up nothing that can fail between the two but on running
  // out of memory).
  bool MayAccept(const std::string& address);
  // A connection admitted; its deadline for the first request starts.
  Entry* Opened(int fd, const std::string& address);
  // The event loop freed it: the descriptor is no longer the table's to touch.
  void Closed(Entry* entry);

  // The request's headers are in, with a live session or not: its body (if
  // any) must follow within the time.
  void HeadersRead(Entry* entry, bool withSession);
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
  // Connections counted against the bounds: admitted, and not closing.
  struct Counts {
    size_t total = 0;
    std::map<std::string, size_t> byAddress;
    std::map<std::string, size_t> byNetwork;
  };
  void Watch();
  void CloseLocked(Entry* entry);
  // Closes, for a new one, the connection (of `network`, or any when empty)
  // served longest ago that owes a request without a live session, else the
  // one idle longest after a request with one; false when there is none.
  bool MakeRoomLocked(const std::string& network);
  void CountLocked(const std::string& address, const std::string& network, int change);
  void RefuseLocked(const std::string& address);
  void LogRefusalsLocked(Clock::time_point now);

  const size_t perAddress_;
  const size_t perNetwork_;
  const size_t total_;
  const std::chrono::seconds partTime_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::set<Entry*> entries_;
  Counts counts_;
  size_t admitted_ = 0;  // admitted and not yet freed, closing ones too
  std::uint64_t turns_ = 0;  // the last Entry::servedTurn given
  size_t refusedUnlogged_ = 0;
  std::map<std::string, size_t> refusedBy_;  // the addresses of those refusals, a few
  size_t madeRoomUnlogged_ = 0;
  Clock::time_point lastRefusalLog_{};
  bool everLogged_ = false;
  bool stopping_ = false;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace zevo::server
