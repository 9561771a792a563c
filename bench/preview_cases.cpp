// What a preview costs beside the set it previews: both as whole zevo-api
// processes inside the tree's namespace, as the server runs them (the
// server runs each preview as a child process). The set flips one advanced
// option on every call; the preview always shows the same flip, since it
// never changes the tree.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_loop.h"
#include "bench/bench_tree.h"
#include "bench/program_run.h"

#ifndef ZEVO_HOST_PATH
#error "ZEVO_HOST_PATH must name zevo-api"
#endif

namespace zevo::bench {
namespace {

// The sample has smb2 leases off: "true" changes smbinfo.conf (and, with
// the service on, restarts samba); "false" puts it back.
std::vector<std::string> Host(const char* command, bool serviceOn, bool leases) {
  const std::string params = std::string("{\"enable_samba\":") + (serviceOn ? "true" : "false") +
                             ",\"enable_smb2_leases\":" + (leases ? "true" : "false") + "}";
  return {ZEVO_HOST_PATH, command, "ZEVO.Core.FileServ.SMB", "3", "set", params};
}

// Times each run of the process whose arguments `next` gives, after checking
// the first answer holds `expected`.
template <class Next>
void TimeRuns(benchmark::State& state, const std::string& expected, Next next) {
  const test::ProcessResult first = RunProgram(next(), true);
  if (first.exitCode != 0 || first.out.find(expected) == std::string::npos) {
    throw std::runtime_error("zevo-api exited " + std::to_string(first.exitCode) +
                             " and printed: " + first.out);
  }
  for (auto _ : state) {
    const std::vector<std::string> argv = next();
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult run = RunProgram(argv, false);
    const auto end = std::chrono::steady_clock::now();
    if (run.exitCode != 0) throw std::runtime_error("zevo-api failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void Set(benchmark::State& state, bool serviceOn) {
  RestoreSampleFiles();
  SetSmbServicesRunning(serviceOn);
  bool leases = false;
  TimeRuns(state, "{\"success\":true", [&] {
    leases = !leases;
    return Host("call", serviceOn, leases);
  });
  RestoreSampleFiles();
}

void Preview(benchmark::State& state, bool serviceOn) {
  RestoreSampleFiles();
  SetSmbServicesRunning(serviceOn);
  TimeRuns(state, "smb2 leases=yes", [&] { return Host("preview", serviceOn, true); });
}

void Register(const char* name, void (*body)(benchmark::State&, bool), bool serviceOn) {
  RegisterTimed(name, [body, serviceOn](benchmark::State& state) { body(state, serviceOn); },
                benchmark::kMillisecond)
      ->MinTime(1.5);
}

}  // namespace

void RegisterPreviewCases() {
  Register("process/set/service_off", Set, false);
  Register("process/preview/service_off", Preview, false);
  Register("process/set/service_on", Set, true);
  Register("process/preview/service_on", Preview, true);
}

}  // namespace zevo::bench
