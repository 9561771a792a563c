// How the cost grows with smb.conf: get (files rewritten before each call),
// the floor on the same files, and a set of one option that lives in
// smb.conf, on files of 10, 1,000, 10,000 and 30,000 shares; and get on files left
// unchanged, up to a 16 MiB smb.conf (135,636 shares).
#include <time.h>

#include <string>

#include "bench/bench_cases.h"
#include "bench/bench_loop.h"
#include "bench/bench_tree.h"
#include "bench/floor_read.h"
#include "bench/module_calls.h"

namespace zevo::bench {
namespace {

// Share counts, ended by 0.
constexpr int kShareCounts[] = {10, 1000, 10000, 30000, 0};
// 33,909 shares make a 4 MiB smb.conf, 135,636 one of 16 MiB.
constexpr int kUnchangedShareCounts[] = {10, 10000, 33909, 135636, 0};

void PrepareShares(int shares) {
  RestoreSampleFiles();
  WriteSmbConfWithShares(shares);
}

void GrowthGet(benchmark::State& state, int shares) {
  PrepareShares(shares);
  const ZEVO::APIEntry get = FindEntry(3, "get");
  const Json::Value noParams;
  TimedLoop(state, RewriteGetFiles, [&] { CallOrThrow(get, noParams); });
}

// Files that stay as they are: once their change times are past the racy
// window, the parse cache answers from their status alone.
void GrowthGetUnchanged(benchmark::State& state, int shares) {
  PrepareShares(shares);
  const ZEVO::APIEntry get = FindEntry(3, "get");
  const Json::Value noParams;
  const long window = static_cast<long>(syslib::RacyWindowNanoseconds());
  const struct timespec pause = {window / 1000000000, window % 1000000000 + 5000000};
  nanosleep(&pause, nullptr);
  CallOrThrow(get, noParams);
  TimedLoop(state, [&] { CallOrThrow(get, noParams); });
}

void GrowthFloor(benchmark::State& state, int shares) {
  PrepareShares(shares);
  TimedLoop(state, RewriteGetFiles, [] { benchmark::DoNotOptimize(ReadAndParseGetFiles()); });
}

// "max protocol" flips between SMB2_10 and SMB3, so every call rewrites
// smb.conf. The SMB service is off, so no daemon is restarted: the time is
// the files'.
void GrowthSet(benchmark::State& state, int shares) {
  PrepareShares(shares);
  SetSmbServicesRunning(false);
  const ZEVO::APIEntry set = FindEntry(3, "set");
  Json::Value request;
  request["enable_samba"] = false;
  int level = 2;
  TimedLoop(
      state, [&] { request["smb_max_protocol"] = level; },
      [&] {
        CallOrThrow(set, request);
        level = level == 2 ? 3 : 2;
      });
}

}  // namespace

void RegisterGrowthCases() {
  struct Kind {
    const char* name;
    void (*body)(benchmark::State&, int);
  };
  static const Kind kKinds[] = {
      {"growth/get", GrowthGet},
      {"growth/floor", GrowthFloor},
      {"growth/set", GrowthSet},
      {nullptr, nullptr},
  };
  for (const Kind* kind = kKinds; kind->name != nullptr; ++kind) {
    for (const int* shares = kShareCounts; *shares != 0; ++shares) {
      const int count = *shares;
      const auto body = kind->body;
      RegisterCall(std::string(kind->name) + "/shares:" + std::to_string(count),
                   [body, count](benchmark::State& s) { body(s, count); });
    }
  }
  for (const int* shares = kUnchangedShareCounts; *shares != 0; ++shares) {
    const int count = *shares;
    RegisterCall("growth/get_unchanged/shares:" + std::to_string(count),
                 [count](benchmark::State& s) { GrowthGetUnchanged(s, count); });
  }
}

}  // namespace zevo::bench
