/*
 * Keeps one first-come queue per path and admits only its front. Enter appends an arrival and
 * sleeps until it is first; Leave removes that ticket and wakes the new front. Each successful
 * Enter therefore needs a Leave with the same ticket, or later arrivals time out.
 */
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

// Notifying under the mutex keeps the front Arrival from being freed between the lookup and the
// call.
void ArrivalQueue::WakeHead() {
  if (!waiting_.empty()) waiting_.front()->turn.notify_one();
}

bool ArrivalQueue::Enter(Deadline deadline, unsigned long* ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Owned by the queue once it is let in (Leave frees it).
  auto* arrival = new Arrival{nextTicket_++, {}};
  *ticket = arrival->ticket;
  waiting_.push_back(arrival);
  if (arrival->turn.wait_until(lock, deadline, [&] { return waiting_.front() == arrival; })) {
    return true;
  }
  // wait_until tests the predicate once more at the deadline, so an arrival that gives up is not
  // the front and nobody needs waking.
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), arrival));
  delete arrival;
  return false;
}

void ArrivalQueue::Leave(unsigned long ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [ticket](const Arrival* arrival) { return arrival->ticket == ticket; });
  if (found == waiting_.end()) return;
  const bool wasHead = found == waiting_.begin();
  delete *found;
  waiting_.erase(found);
  if (wasHead) WakeHead();
}

size_t ArrivalQueue::Arrived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

}  // namespace smb
