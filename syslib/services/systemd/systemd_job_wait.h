// Waiting for a job that systemd queued to finish: systemd's JobRemoved
// signal names the job and its result. The watch is set up before the call
// that queues the job, so a job that finishes at once is not missed.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "syslib/services/systemd/systemd_bus.h"

namespace zevo::syslib {

class JobWatch {
 public:
  JobWatch() = default;
  ~JobWatch();
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  // Listens for JobRemoved on `bus`; false with *reason when it cannot.
  bool Listen(SystemdBus& bus, std::string* reason);

  // Waits until the job at `jobPath` has ended or `bound` has passed. True
  // with *result (systemd's word, or "" when the job was gone without a
  // word, so the unit's state must tell); false with *reason when it did not end
  // in time (it goes on in systemd) or the bus failed.
  bool Wait(const std::string& jobPath, std::chrono::milliseconds bound, std::string* result,
            std::string* reason);

  // Called by sd-bus for each JobRemoved.
  void Removed(const char* jobPath, const char* result);

 private:
  bool JobStillQueued(const std::string& jobPath);

  SystemdBus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  // The jobs that ended since Listen, with their results (few: one action's).
  std::vector<std::pair<std::string, std::string>> ended_;
};

}  // namespace zevo::syslib
