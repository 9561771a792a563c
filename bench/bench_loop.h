// The timing loop every in-process case shares: whatever must happen before
// a call (rewriting the files, recreating cache files) is left out of the
// time, which covers the call alone (manual time); the allocations the call
// makes, the files the system library's parse cache parses for it and the
// page faults it takes are counted.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "syslib/config/config_cache.h"

namespace zevo::bench {

// Minor page faults of the process so far.
inline long MinorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

template <class Prepare, class Call>
void TimedLoop(benchmark::State& state, Prepare prepare, Call call) {
  uint64_t allocations = 0;
  uint64_t parses = 0;
  long faults = 0;
  for (auto _ : state) {
    prepare();
    const uint64_t allocationsBefore = AllocationCount();
    const uint64_t parsesBefore = syslib::ConfigParseCount();
    const long faultsBefore = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    faults += MinorFaults() - faultsBefore;
    allocations += AllocationCount() - allocationsBefore;
    parses += syslib::ConfigParseCount() - parsesBefore;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (AllocationsCounted()) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  }
  // Files the parse cache parsed (the floor parses its own; edits parse
  // without it).
  state.counters["parses"] =
      benchmark::Counter(static_cast<double>(parses), benchmark::Counter::kAvgIterations);
  // Pages the call touched for the first time: fresh memory costs the kernel.
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

template <class Call>
void TimedLoop(benchmark::State& state, Call call) {
  TimedLoop(state, [] {}, call);
}

// A case that throws (a failed call, a file that cannot be written) is
// reported as an error of that case; the others still run.
using BenchBody = std::function<void(benchmark::State&)>;
inline BenchBody Guarded(BenchBody body) {
  return [body](benchmark::State& state) {
    try {
      body(state);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
    }
  };
}

// The fastest of the repetitions: on a shared machine other work only ever
// adds time, so the least disturbed run is the best estimate of the cost.
inline double Fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// Registers a case timed by hand (TimedLoop) that also reports its fastest
// repetition.
inline benchmark::internal::Benchmark* RegisterTimed(const std::string& name, BenchBody body,
                                                     benchmark::TimeUnit unit) {
  return benchmark::RegisterBenchmark(name.c_str(), Guarded(std::move(body)))
      ->UseManualTime()
      ->ComputeStatistics("min", Fastest)
      ->Unit(unit);
}

// Registers an in-process case, in microseconds.
inline benchmark::internal::Benchmark* RegisterCall(const std::string& name, BenchBody body) {
  return RegisterTimed(name, std::move(body), benchmark::kMicrosecond);
}

}  // namespace zevo::bench
