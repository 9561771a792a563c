#include "server/http/connection_table.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "server/http/client_network.h"
#include "base/server_log.h"
#include "server/metrics/server_metrics.h"

namespace zevo::server {
namespace {

// How often the watcher looks for deadlines that passed.
constexpr std::chrono::milliseconds kWatchInterval{200};
// Addresses the refusals' log line names, the most refused first.
constexpr size_t kNamedAddresses = 8;

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

ConnectionTable::ConnectionTable(size_t perAddress, size_t perNetwork, size_t total,
                                 std::chrono::seconds partTime)
    : perAddress_(perAddress),
      perNetwork_(std::max(perAddress, perNetwork)),
      total_(total),
      partTime_(partTime),
      watcher_([this] { Watch(); }) {}

ConnectionTable::~ConnectionTable() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    // A time one interval ahead passes the interval test, so refusals not yet logged are written
    // before the table goes.
    LogRefusalsLocked(Clock::now() + kRefusalLogInterval);
  }
  wake_.notify_all();
  // The lock is released by now, or the watcher could not wake to see ending_. It must have ended
  // before the entries it scans are deleted.
  watcher_.join();
  for (Entry* entry : entries_) delete entry;
}

void ConnectionTable::CountLocked(const std::string& address, const std::string& network,
                                  int change) {
  const auto step = [change](std::map<std::string, size_t>* counts, const std::string& key) {
    size_t& count = (*counts)[key];
    count = change > 0 ? count + 1 : count - 1;
    if (count == 0) counts->erase(key);
  };
  counts_.total = change > 0 ? counts_.total + 1 : counts_.total - 1;
  step(&counts_.byAddress, address);
  step(&counts_.byNetwork, network);
}

bool ConnectionTable::MakeRoomLocked(const std::string& network) {
  // Whether `entry` goes before `other`: one without a session first, then
  // the one served longest ago.
  const auto before = [](const Entry* entry, const Entry* other) {
    if (entry->withSession != other->withSession) return !entry->withSession;
    return entry->servedTurn < other->servedTurn;
  };
  Entry* first = nullptr;
  for (Entry* entry : entries_) {
    if (entry->closing || entry->busy) continue;
    // A request with a session is never cut off in its body.
    if (entry->withSession && !entry->awaitingHead) continue;
    if (!network.empty() && entry->network != network) continue;
    if (first == nullptr || before(entry, first)) first = entry;
  }
  if (first == nullptr) return false;
  CloseLocked(first);
  ++madeRoomUnlogged_;
  return true;
}

bool ConnectionTable::MayAccept(const std::string& address) {
  const std::string network = NetworkOf(address);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto count = [](const std::map<std::string, size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? size_t{0} : found->second;
  };
  if (stopping_) {  // not over any limit: not logged as such
    metrics::CountRefusedConnection(true, false);
    return false;
  }
  // One address over its own bound is refused: it cannot push out others.
  bool admitted = admitted_ < total_ + kClosingAllowance &&
                  count(counts_.byAddress, address) < perAddress_;
  if (admitted && count(counts_.byNetwork, network) >= perNetwork_) {
    admitted = MakeRoomLocked(network);
  }
  if (admitted && counts_.total >= total_) admitted = MakeRoomLocked("");
  if (!admitted) {
    metrics::CountRefusedConnection(false, counts_.total >= total_);
    RefuseLocked(address);
    return false;
  }
  // Counted now: the event threads accept at the same time, and the next
  // one must see this connection before it is opened.
  ++admitted_;
  CountLocked(address, network, +1);
  return true;
}

ConnectionTable::Entry* ConnectionTable::Opened(int fd, const std::string& address) {
  auto* entry = new Entry;
  entry->fd = fd;
  entry->address = address;
  entry->network = NetworkOf(address);
  entry->headSince = Clock::now();
  entry->deadline = entry->headSince + partTime_;
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->servedTurn = ++turns_;
  entries_.insert(entry);
  if (stopping_) CloseLocked(entry);
  return entry;
}

void ConnectionTable::Closed(Entry* entry) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(entry);
    --admitted_;
    // One closed by the table left the counts then.
    if (!entry->closing) CountLocked(entry->address, entry->network, -1);
  }
  delete entry;
  wake_.notify_all();
}

void ConnectionTable::HeadersRead(Entry* entry, bool withSession) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->awaitingHead = false;
  entry->withSession = withSession;
  // A body without a session has only the short time a login's body needs.
  entry->deadline =
      Clock::now() + (withSession ? partTime_ : std::min(partTime_, kSessionlessBodyTime));
}

void ConnectionTable::CallStarted(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->awaitingHead = false;
  entry->busy = true;
  entry->deadline = Clock::time_point::max();
}

void ConnectionTable::ReplyQueued(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->awaitingHead = false;
  entry->busy = true;
  entry->servedTurn = ++turns_;
  entry->deadline = Clock::now() + partTime_;
}

void ConnectionTable::ReplySent(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->busy = false;
  entry->awaitingHead = true;
  entry->headSince = Clock::now();
  entry->deadline = entry->headSince + partTime_;
  if (stopping_) CloseLocked(entry);
}

void ConnectionTable::Stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  for (Entry* entry : entries_) {
    if (!entry->busy) CloseLocked(entry);
  }
}

bool ConnectionTable::stopping() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

size_t ConnectionTable::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// Shutting the socket down (rather than closing it) leaves the descriptor
// to the event loop, which sees the end, frees the connection and only then
// closes it; until Closed() the descriptor cannot be another connection's.
// It leaves the counts at once, so that it makes room for a new one.
void ConnectionTable::CloseLocked(Entry* entry) {
  if (entry->closing) return;
  entry->closing = true;
  entry->deadline = Clock::time_point::max();
  CountLocked(entry->address, entry->network, -1);
  (void)shutdown(entry->fd, SHUT_RDWR);
}

void ConnectionTable::RefuseLocked(const std::string& address) {
  ++refusedUnlogged_;
  if (refusedBy_.size() < kNamedAddresses * 4 || refusedBy_.count(address) > 0) {
    ++refusedBy_[address];
  }
  LogRefusalsLocked(Clock::now());
}

void ConnectionTable::LogRefusalsLocked(Clock::time_point now) {
  if (refusedUnlogged_ == 0 && madeRoomUnlogged_ == 0) return;
  if (everLogged_ && now - lastRefusalLog_ < kRefusalLogInterval) return;
  std::string line;
  if (refusedUnlogged_ > 0) {
    std::vector<std::pair<size_t, std::string>> most;
    for (const auto& [address, count] : refusedBy_) most.emplace_back(count, address);
    std::sort(most.begin(), most.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::string from;
    size_t named = 0;
    for (size_t i = 0; i < most.size() && i < kNamedAddresses; ++i) {
      from += (i == 0 ? "" : ", ") + most[i].second + " (" + std::to_string(most[i].first) + ")";
      named += most[i].first;
    }
    if (named < refusedUnlogged_) from += ", others (" + std::to_string(refusedUnlogged_ - named) + ")";
    line = "refused " + Plural(refusedUnlogged_, "new connection", "new connections") +
           " over the limits (" + std::to_string(perAddress_) + " from one address, " +
           std::to_string(perNetwork_) + " from one /24 or /64, " + std::to_string(total_) +
           " in all), from " + from;
  }
  if (madeRoomUnlogged_ > 0) {
    line += (line.empty() ? "closed " : "; closed ") +
            Plural(madeRoomUnlogged_, "connection", "connections") +
            " without a call to make room for new ones";
  }
  base::LogServer(line);
  refusedUnlogged_ = 0;
  refusedBy_.clear();
  madeRoomUnlogged_ = 0;
  lastRefusalLog_ = now;
  everLogged_ = true;
}

void ConnectionTable::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    const Clock::time_point now = Clock::now();
    const bool crowded =
        static_cast<double>(counts_.total) > kHighWaterShare * static_cast<double>(total_);
    for (Entry* entry : entries_) {
      if (entry->deadline <= now ||
          (crowded && entry->awaitingHead && !entry->busy && !entry->withSession &&
           now - entry->headSince >= kCrowdedHeadTime)) {
        CloseLocked(entry);
      }
    }
    LogRefusalsLocked(now);
    wake_.wait_for(lock, kWatchInterval);
  }
}

}  // namespace zevo::server
