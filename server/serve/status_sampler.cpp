/*
 * Runs one background thread that stores the appliance's status, with the calls and refusals
 * counted since the last stored sample, at the start and then at turns of the minute. The
 * destructor ends the loop through a flag and a condition variable under one mutex, which is
 * released while a sample is taken.
 */
#include "server/serve/status_sampler.h"

#include <chrono>
#include <memory>
#include <utility>

#include "base/server_log.h"
#include "samples/sample_ring.h"
#include "samples/status_sample.h"
#include "server/metrics/server_metrics.h"
#include "status/appliance_status.h"

namespace zevo::server {
namespace {

using Clock = std::chrono::system_clock;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// The next turn of a minute after `now`.
Clock::time_point NextMinute(std::int64_t now) {
  // Strictly later than `now`, even on a boundary: 125 gives 180, and so does 120.
  return Clock::time_point(std::chrono::seconds(now - now % 60 + 60));
}

}  // namespace

// The thread may read the other members at once, so thread_ must stay declared last, after all of
// them are constructed.
StatusSampler::StatusSampler(std::string path)
    : path_(std::move(path)), thread_([this] { Run(); }) {}

StatusSampler::~StatusSampler() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StatusSampler::Run() {
  std::unique_ptr<samples::SampleRing> ring;
  metrics::CallTotals before = metrics::CountedCalls();
  bool failing = false;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const Json::Value status = status::ApplianceStatus(status::ApplianceSources());
    const metrics::CallTotals totals = metrics::CountedCalls();
    const std::int64_t now = Now();
    const samples::Sample sample = samples::SampleOfStatus(
        status, now, static_cast<std::int64_t>(totals.calls - before.calls),
        static_cast<std::int64_t>(totals.refusals - before.refusals));
    std::string error;
    if (!ring) ring = samples::SampleRing::Open(path_, &error);
    const bool written = ring && ring->Add(sample, &error);
    // The baseline moves only after a write, so calls from a failed minute count in the next
    // sample kept.
    if (written) before = totals;
    if (!written && !failing) base::LogServer("the status samples cannot be kept: " + error);
    if (written && failing) base::LogServer("the status samples are kept again");
    failing = !written;
    if (!written) ring.reset();  // opened anew next minute
    lock.lock();
    // The predicate is tested before sleeping, so a stop requested during the sample is not
    // missed.
    wake_.wait_until(lock, NextMinute(now), [this] { return stopping_; });
  }
}

}  // namespace zevo::server
