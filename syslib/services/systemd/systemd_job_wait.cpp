// Waiting for systemd's jobs (see systemd_job_wait.h).
#include "syslib/services/systemd/systemd_job_wait.h"

#include <algorithm>

namespace zevo::syslib {
namespace {

using Clock = std::chrono::steady_clock;

// How often a job that sent no word is looked up, in case its signal was
// lost (the system bus drops signals of a client that reads too slowly).
constexpr auto kLookUp = std::chrono::seconds(1);

// Runs inside sd_bus_process, on the thread that waits. The strings read belong to the message, so
// Removed has to copy them. Returning 0 lets other handlers see the signal too.
int OnJobRemoved(sd_bus_message* message, void* watch, sd_bus_error*) {
  uint32_t id = 0;
  const char* path = nullptr;
  const char* unit = nullptr;
  const char* result = nullptr;
  if (sd_bus_message_read(message, "uoss", &id, &path, &unit, &result) >= 0) {
    static_cast<JobWatch*>(watch)->Removed(path, result);
  }
  return 0;
}

}  // namespace

// Dropping the slot ends the match, so sd-bus cannot call back into a destroyed watch.
JobWatch::~JobWatch() { sd_bus_slot_unref(slot_); }

bool JobWatch::Listen(SystemdBus& bus, std::string* reason) {
  bus_ = &bus;
  // `this` is handed to sd-bus as the callback's argument, so the watch must stay at its address
  // while the slot lives.
  const int matched = sd_bus_match_signal(bus.get(), &slot_, bus.SignalSender(), kManagerPath,
                                          kManagerInterface, "JobRemoved", OnJobRemoved, this);
  if (matched < 0) {
    *reason = BusCause("cannot listen for systemd's jobs", matched);
    return false;
  }
  return true;
}

// Records every job, not just the caller's, because the caller's path is known only once the
// queuing call has replied.
void JobWatch::Removed(const char* jobPath, const char* result) {
  ended_.emplace_back(jobPath, result);
}

// A job's object disappears with the job, so a failed read counts as gone.
bool JobWatch::JobStillQueued(const std::string& jobPath) {
  std::string state;
  std::string ignored;
  return bus_->GetText(jobPath, "org.freedesktop.systemd1.Job", "State", &state, &ignored);
}

bool JobWatch::Wait(const std::string& jobPath, std::chrono::milliseconds bound,
                    std::string* result, std::string* reason) {
  const auto deadline = Clock::now() + bound;
  auto lookUp = Clock::now() + kLookUp;
  for (;;) {
    // Searched again on each round, since sd_bus_process may just have added the entry.
    for (const auto& [path, word] : ended_) {
      if (path == jobPath) {
        *result = word;
        return true;
      }
    }
    const int processed = sd_bus_process(bus_->get(), nullptr);
    if (processed < 0) {
      *reason = BusCause("lost systemd's bus while waiting for the job", processed);
      return false;
    }
    // Pending messages are handled before the deadline is checked, so a result that has already
    // arrived wins over a timeout.
    if (processed > 0) continue;
    const auto now = Clock::now();
    if (now >= deadline) {
      *reason = "the job did not finish within " + std::to_string(bound.count()) +
                " ms (it goes on in systemd)";
      return false;
    }
    if (now >= lookUp) {
      if (!JobStillQueued(jobPath)) {
        // Its signal may have come in during the look-up.
        while (sd_bus_process(bus_->get(), nullptr) > 0) {
        }
        // An empty result tells the caller to judge by the unit's state.
        result->clear();
        for (const auto& [path, word] : ended_) {
          if (path == jobPath) *result = word;
        }
        return true;
      }
      lookUp = Clock::now() + kLookUp;
    }
    // With a bound of 300 ms the sleep ends at the deadline; with 60000 ms, at the next look-up,
    // at most 1 s away.
    const auto wake = std::min(deadline, lookUp) - Clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wake).count();
    // A negative remainder becomes 0, as the unsigned cast would turn it into an enormous wait.
    const int waited = sd_bus_wait(bus_->get(), micros > 0 ? static_cast<uint64_t>(micros) : 0);
    // An interrupted wait just starts another round; the deadline is fixed, so the bound does not
    // grow.
    if (waited < 0 && waited != -EINTR) {
      *reason = BusCause("lost systemd's bus while waiting for the job", waited);
      return false;
    }
  }
}

}  // namespace zevo::syslib
