// The summary printed after the run: the ratios the goals are stated in,
// and how the cost grows with smb.conf.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace zevo::bench {

// The console table as usual, and each case's time per call kept for the
// summary: with repetitions, the fastest one (see Fastest in bench_loop.h).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // In colour only on a terminal.
  SummaryReporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  // Seconds per call of the case registered as `name`; < 0 when it did not run.
  double SecondsPerCall(const std::string& name) const;

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> fromAggregate_;
};

void PrintSummary(const SummaryReporter& results);

}  // namespace zevo::bench
