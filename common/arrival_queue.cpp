#include "common/arrival_queue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace smb {

ArrivalQueue& ArrivalQueue::For(const char* path) {
  // Never destroyed: a lock may still be let go while the process exits.
  static auto* mutex = new std::mutex;
  static auto* queues = new std::map<std::string, std::unique_ptr<ArrivalQueue>, std::less<>>;
  std::lock_guard<std::mutex> lock(*mutex);
  std::unique_ptr<ArrivalQueue>& queue = (*queues)[path];
  if (queue == nullptr) queue.reset(new ArrivalQueue);
  return *queue;
}

bool ArrivalQueue::Enter(Deadline deadline, unsigned long* ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  *ticket = nextTicket_++;
  waiting_.push_back(*ticket);
  if (turn_.wait_until(lock, deadline, [&] { return waiting_.front() == *ticket; })) return true;
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), *ticket));
  turn_.notify_all();  // the head may have changed
  return false;
}

void ArrivalQueue::Leave(unsigned long ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(waiting_.begin(), waiting_.end(), ticket);
  if (found != waiting_.end()) waiting_.erase(found);
  turn_.notify_all();
}

size_t ArrivalQueue::Arrived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

}  // namespace smb
