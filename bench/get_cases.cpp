// get through the module's table, and the floor it is measured against.
#include <string>

#include "bench/bench_cases.h"
#include "bench/bench_loop.h"
#include "bench/bench_tree.h"
#include "bench/floor_read.h"
#include "bench/module_calls.h"

namespace zevo::bench {
namespace {

// The entry is looked up before the loop, so loading the module on first use stays out of the
// timed calls.
void Get(benchmark::State& state, int version, bool rewritten) {
  RestoreSampleFiles();
  const ZEVO::APIEntry get = FindEntry(version, "get");
  const Json::Value noParams;
  auto call = [&] { CallOrThrow(get, noParams); };
  if (rewritten) {
    TimedLoop(state, RewriteGetFiles, call);
  } else {
    TimedLoop(state, call);
  }
}

// The files are rewritten here just as for the rewritten gets, which keeps the two times
// comparable.
void Floor(benchmark::State& state) {
  RestoreSampleFiles();
  TimedLoop(state, RewriteGetFiles, [] { benchmark::DoNotOptimize(ReadAndParseGetFiles()); });
}

}  // namespace

void RegisterGetCases() {
  for (int version = 1; version <= 3; ++version) {
    const std::string name = "get/v" + std::to_string(version);
    // The version is captured by value because the loop variable is gone once registration ends.
    // The summary finds results by these exact names.
    RegisterCall(name, [version](benchmark::State& s) { Get(s, version, false); });
    RegisterCall(name + "/rewritten", [version](benchmark::State& s) { Get(s, version, true); });
  }
  RegisterCall("floor/rewritten", Floor);
}

}  // namespace zevo::bench
