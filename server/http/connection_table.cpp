#include "server/http/connection_table.h"

#include <sys/socket.h>

#include "base/server_log.h"
#include "server/metrics/server_metrics.h"

namespace zevo::server {
namespace {

// How often the watcher looks for deadlines that passed.
constexpr std::chrono::milliseconds kWatchInterval{200};

}  // namespace

ConnectionTable::ConnectionTable(size_t perAddress, size_t total)
    : perAddress_(perAddress), total_(total), watcher_([this] { Watch(); }) {}

ConnectionTable::~ConnectionTable() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    LogRefusalsLocked(Clock::now() + kRefusalLogInterval);
  }
  wake_.notify_all();
  watcher_.join();
  for (Entry* entry : entries_) delete entry;
}

bool ConnectionTable::MayAccept(const std::string& address) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = perAddressCount_.find(address);
  const size_t fromAddress = found == perAddressCount_.end() ? 0 : found->second;
  if (!stopping_ && admitted_ < total_ && fromAddress < perAddress_) {
    // Counted now: the event threads accept at the same time, and the next
    // one must see this connection before it is opened.
    ++admitted_;
    ++perAddressCount_[address];
    return true;
  }
  metrics::CountRefusedConnection(stopping_, admitted_ >= total_);
  ++refusedUnlogged_;
  LogRefusalsLocked(Clock::now());
  return false;
}

ConnectionTable::Entry* ConnectionTable::Opened(int fd, const std::string& address) {
  auto* entry = new Entry;
  entry->fd = fd;
  entry->address = address;
  entry->deadline = Clock::now() + kRequestPartTime;
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.insert(entry);
  if (stopping_) CloseLocked(entry);
  return entry;
}

void ConnectionTable::Closed(Entry* entry) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(entry);
    --admitted_;
    const auto found = perAddressCount_.find(entry->address);
    if (found != perAddressCount_.end() && --found->second == 0) perAddressCount_.erase(found);
  }
  delete entry;
  wake_.notify_all();
}

void ConnectionTable::HeadersRead(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->deadline = Clock::now() + kRequestPartTime;
}

void ConnectionTable::CallStarted(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->busy = true;
  entry->deadline = Clock::time_point::max();
}

void ConnectionTable::ReplyQueued(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->busy = true;
  entry->deadline = Clock::now() + kRequestPartTime;
}

void ConnectionTable::ReplySent(Entry* entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  entry->busy = false;
  entry->deadline = Clock::now() + kRequestPartTime;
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
void ConnectionTable::CloseLocked(Entry* entry) {
  if (entry->closing) return;
  entry->closing = true;
  entry->deadline = Clock::time_point::max();
  (void)shutdown(entry->fd, SHUT_RDWR);
}

void ConnectionTable::LogRefusalsLocked(Clock::time_point now) {
  if (refusedUnlogged_ == 0) return;
  if (everLogged_ && now - lastRefusalLog_ < kRefusalLogInterval) return;
  base::LogServer("refused " + std::to_string(refusedUnlogged_) + " new connection" +
            (refusedUnlogged_ == 1 ? "" : "s") + " over the limits (" +
            std::to_string(perAddress_) + " from one address, " + std::to_string(total_) +
            " in all)");
  refusedUnlogged_ = 0;
  lastRefusalLog_ = now;
  everLogged_ = true;
}

void ConnectionTable::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    const Clock::time_point now = Clock::now();
    for (Entry* entry : entries_) {
      if (entry->deadline <= now) CloseLocked(entry);
    }
    LogRefusalsLocked(now);
    wake_.wait_for(lock, kWatchInterval);
  }
}

}  // namespace zevo::server
