// The benchmark suite: the module called through its real table, in this
// process, against the system library on a sandbox tree in tmpfs;
// the floor; testparm and the zevo-api process; growth with smb.conf.
// Needs root: the tree is mounted over /etc/samba, /etc/zevoinfo.conf, ...
// in a private mount namespace of this process. Google Benchmark's own
// options (--benchmark_filter=..., --benchmark_repetitions=...) apply.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "bench/bench_cases.h"
#include "bench/bench_tree.h"
#include "bench/summary.h"

// glibc's own ceiling for its adaptive mmap threshold on 64-bit machines.
constexpr int kLargestKeptBlock = 32 * 1024 * 1024;

int main(int argc, char** argv) {
  // The heap as in a long-running server: large blocks come from it and are
  // kept, instead of being mapped afresh and faulted in on every call.
  mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock);
  mallopt(M_TRIM_THRESHOLD, 2 * kLargestKeptBlock);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (geteuid() != 0) {
    std::fprintf(stderr,
                 "bench: needs root: the sample tree is mounted over the appliance's paths "
                 "in a private mount namespace of this process\n");
    return 2;
  }
  std::string error;
  if (!zevo::bench::MountBenchTree(&error)) {
    std::fprintf(stderr, "bench: cannot set up the tree: %s\n", error.c_str());
    return 2;
  }
  zevo::bench::RegisterGetCases();
  zevo::bench::RegisterSetCases();
  zevo::bench::RegisterPeerCases();
  zevo::bench::RegisterPreviewCases();
  zevo::bench::RegisterGrowthCases();
  zevo::bench::RegisterCostCases();

  zevo::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zevo::bench::RemoveBenchTree();
  zevo::bench::PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
