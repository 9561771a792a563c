/*
 * Decides whether a password check may begin, from records kept per pair of user and address and
 * per user alone. Begin counts an admitted check as in flight in both records, and the caller must
 * close it with one End, or with Pause when PAM asks for more; otherwise the counts stay up and
 * later logins of that name are put off. The pair's limits apply to every login, the name's only
 * to those not known.
 */
#include "server/login/login_throttle.h"

#include <algorithm>
#include <iterator>

namespace zevo::server {
namespace {

using Clock = LoginThrottle::Clock;

// A running check counts as a failure until it ends, so guesses sent together cannot slip past a
// limit: with a limit of 5, 3 failures and 2 checks in flight leave no room.
size_t Pending(size_t failures, int inFlight) { return failures + static_cast<size_t>(inFlight); }

// Rounds up, so that a client waiting the time it was told does not come back early: 1.2 seconds
// gives 2.
long SecondsUntil(Clock::time_point until, Clock::time_point now) {
  return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(until - now).count());
}

}  // namespace

LoginThrottle::LoginThrottle(const Limits& limits) : limits_(limits) {}

// Fail appends in order of time, so the oldest failure is in front and the loop can stop at the
// first one still inside the window.
void LoginThrottle::ForgetOld(Record* record, Clock::time_point now) const {
  while (!record->failures.empty() && now - record->failures.front() >= limits_.window) {
    record->failures.pop_front();
  }
}

// Returns the record of the key, creating it if needed. Only a new key in a full table makes
// others go, so the sweeps cost nothing on the usual path.
template <typename Key>
LoginThrottle::Record& LoginThrottle::Find(Records<Key>* records, const Key& key,
                                           Clock::time_point now) {
  auto found = records->find(key);
  if (found != records->end()) return found->second;
  if (records->size() >= kMaxRecords) {
    for (auto it = records->begin(); it != records->end();) {
      ForgetOld(&it->second, now);
      const Record& r = it->second;
      // Empty failures alone do not make a record stale: End clears them when it locks a pair out,
      // and the lockout must outlast that.
      const bool stale = r.failures.empty() && r.inFlight == 0 && r.lockedUntil <= now;
      it = stale ? records->erase(it) : std::next(it);
    }
  }
  if (records->size() >= kMaxRecords) {
    // Every record still counts: forget the one whose last failure is
    // oldest, one that is not locked out first, so that failing at many
    // names unlocks none. A check in flight keeps its record until it ends.
    auto oldest = records->end();
    for (auto it = records->begin(); it != records->end(); ++it) {
      if (it->second.inFlight > 0) continue;
      if (oldest == records->end()) {
        oldest = it;
        continue;
      }
      const bool locked = it->second.lockedUntil > now;
      const bool oldestLocked = oldest->second.lockedUntil > now;
      // An unlocked record is preferred to a locked one whatever their ages; between two of a kind
      // the older last failure decides.
      if (locked != oldestLocked ? !locked
                                 : it->second.lastFailure < oldest->second.lastFailure) {
        oldest = it;
      }
    }
    // With a check in flight in every record none is dropped, and the table grows past its bound
    // for the moment.
    if (oldest != records->end()) records->erase(oldest);
  }
  return (*records)[key];
}

// The time is kept apart from the list because a lockout empties the list, while Find still needs
// it to choose what to forget.
void LoginThrottle::Fail(Record* record, Clock::time_point now) {
  record->failures.push_back(now);
  record->lastFailure = now;
}

// A refusal returns before any count is raised, so it must not be followed by End or Pause.
LoginThrottle::Admission LoginThrottle::Begin(const std::string& user, const std::string& address,
                                              bool known, Clock::time_point now) {
  Admission admission;
  std::lock_guard<std::mutex> lock(mutex_);
  Record& pair = Find(&pairs_, PairKey(user, address), now);
  admission.refusal = Refusal::kPair;
  if (pair.lockedUntil > now) {
    admission.retrySeconds = SecondsUntil(pair.lockedUntil, now);
    return admission;
  }
  ForgetOld(&pair, now);
  // End turns the failure that reaches the limit into a lockout, so with a positive limit it takes
  // checks in flight to fill the pair here.
  if (Pending(pair.failures.size(), pair.inFlight) >= static_cast<size_t>(limits_.pairFailures)) {
    admission.retrySeconds = kPendingRetrySeconds;
    return admission;
  }
  // This searches the other table, so a record dropped there leaves the reference to the pair
  // valid.
  Record& name = Find(&names_, user, now);
  ForgetOld(&name, now);
  if (!known && name.inFlight > 0) {
    admission.refusal = Refusal::kNameBusy;
    admission.retrySeconds = kPendingRetrySeconds;
    return admission;
  }
  // Many failures do not lock the name but let strangers have one check per spacing. Known logins
  // skip this, so guessers elsewhere cannot slow them.
  if (!known &&
      Pending(name.failures.size(), name.inFlight) >= static_cast<size_t>(limits_.nameFailures) &&
      now - name.lastCheck < limits_.nameSpacing) {
    admission.refusal = Refusal::kNameSpaced;
    // With a spacing of 30 seconds and the last check 12.5 seconds ago, the answer is 18.
    admission.retrySeconds = std::max(1L, SecondsUntil(name.lastCheck + limits_.nameSpacing, now));
    return admission;
  }
  ++pair.inFlight;
  ++name.inFlight;
  // Set for known logins as well, so theirs also put off a stranger's next check of a name with
  // many failures.
  name.lastCheck = now;
  admission.admitted = true;
  admission.refusal = Refusal::kNone;
  return admission;
}

void LoginThrottle::End(const std::string& user, const std::string& address, bool succeeded,
                        Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto pair = pairs_.find(PairKey(user, address));
  if (pair != pairs_.end()) {
    Record& record = pair->second;
    if (record.inFlight > 0) --record.inFlight;
    if (succeeded) {
      record.failures.clear();
    } else {
      ForgetOld(&record, now);
      Fail(&record, now);
      if (record.failures.size() >= static_cast<size_t>(limits_.pairFailures)) {
        // With a limit of 5, the fifth failure inside the window starts the lockout.
        record.lockedUntil = now + limits_.lockout;
        record.failures.clear();  // after the lockout the pair starts afresh
      }
    }
  }
  auto name = names_.find(user);
  if (name != names_.end()) {
    if (name->second.inFlight > 0) --name->second.inFlight;
    // A success from one address says nothing of the guesses from others.
    if (!succeeded) Fail(&name->second, now);
  }
}

// Neither a success nor a failure: the checks stop counting while the user looks for the next
// answer, so the name is not busy meanwhile. That answer goes through Begin again.
void LoginThrottle::Pause(const std::string& user, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto pair = pairs_.find(PairKey(user, address));
  if (pair != pairs_.end() && pair->second.inFlight > 0) --pair->second.inFlight;
  auto name = names_.find(user);
  if (name != names_.end() && name->second.inFlight > 0) --name->second.inFlight;
}

}  // namespace zevo::server
