// set and clean_cache through the module's table, on an appliance whose SMB
// service is on (placeholder daemons running).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_loop.h"
#include "bench/bench_tree.h"
#include "bench/module_calls.h"

namespace zevo::bench {
namespace {

// The advanced option the one-option set flips on every call.
constexpr char kFlippedOption[] = "enable_smb2_leases";

// Cache and state databases that clean_cache removes, recreated before each
// call so that every call has its files to remove; ended by null.
constexpr const char* kCacheFiles[] = {
    "/var/lib/samba/share_info.tdb",
    "/var/lib/samba/registry.tdb",
    "/var/lib/samba/group_mapping.tdb",
    "/run/samba/gencache.tdb",
    "/var/cache/samba/netsamlogon_cache.tdb",
    "/var/cache/samba/winbindd_cache.tdb",  // the target of the link below
    nullptr,
};
constexpr char kWinbinddCacheLink[] = "/var/lib/samba/winbindd_cache.tdb";
constexpr char kWinbinddCacheTarget[] = "/var/cache/samba/winbindd_cache.tdb";

Json::Value CurrentDocument() {
  Json::Value document;
  CallOrThrow(FindEntry(3, "get"), Json::Value(), &document);
  return document;
}

// The administration page saved as it was read: nothing changes.
void SetUnchanged(benchmark::State& state) {
  RestoreSampleFiles();
  SetSmbServicesRunning(true);
  const ZEVO::APIEntry set = FindEntry(3, "set");
  const Json::Value request = CurrentDocument();
  TimedLoop(state, [&] { CallOrThrow(set, request); });
}

// One advanced option changed on every call: smbinfo.conf is saved and,
// while the SMB service is on, Samba is restarted (SMB2 leases need it).
// With the service off the time is the module's and the files' alone.
void SetOneOption(benchmark::State& state, bool serviceOn) {
  RestoreSampleFiles();
  SetSmbServicesRunning(serviceOn);
  const ZEVO::APIEntry set = FindEntry(3, "set");
  Json::Value request;
  request["enable_samba"] = serviceOn;
  bool on = !CurrentDocument()[kFlippedOption].asBool();
  TimedLoop(
      state, [&] { request[kFlippedOption] = on; },
      [&] {
        CallOrThrow(set, request);
        on = !on;
      });
}

// A set that always changes something: a workgroup of its own (with the
// service on, it restarts nmbd, winbindd and samba).
Json::Value WorkgroupSet(bool serviceOn) {
  static std::atomic<unsigned> counter{0};
  Json::Value request;
  request["enable_samba"] = serviceOn;
  request["workgroup"] = "WG" + std::to_string(++counter);
  return request;
}

void SetWorkgroup(benchmark::State& state, bool serviceOn) {
  RestoreSampleFiles();
  SetSmbServicesRunning(serviceOn);
  const ZEVO::APIEntry set = FindEntry(3, "set");
  Json::Value request;
  TimedLoop(
      state, [&] { request = WorkgroupSet(serviceOn); }, [&] { CallOrThrow(set, request); });
}

// Sixteen clients at once, each sending such sets one after the other:
// sets are served one at a time (the whole-set lock), so each waits for
// those before it. The time is the 99th percentile of the sets' latencies;
// served in arrival order it stays near sixteen sets' time, where a random
// order lets a few wait far longer.
constexpr int kSetClients = 16;

void ConcurrentSets(benchmark::State& state, bool serviceOn) {
  RestoreSampleFiles();
  SetSmbServicesRunning(serviceOn);
  const int setsPerClient = serviceOn ? 2 : 4;
  const ZEVO::APIEntry set = FindEntry(3, "set");
  double slowest = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kSetClients);
    std::vector<std::thread> clients;
    for (int client = 0; client < kSetClients; ++client) {
      clients.emplace_back([&, client] {
        for (int i = 0; i < setsPerClient; ++i) {
          const Json::Value request = WorkgroupSet(serviceOn);
          const auto start = std::chrono::steady_clock::now();
          CallOrThrow(set, request);
          latencies[client].push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
      });
    }
    for (std::thread& client : clients) client.join();
    std::vector<double> all;
    for (const std::vector<double>& one : latencies) all.insert(all.end(), one.begin(), one.end());
    std::sort(all.begin(), all.end());
    slowest += all.back();
    state.SetIterationTime(all[(all.size() * 99) / 100]);
  }
  state.counters["max_ms"] = benchmark::Counter(slowest * 1e3, benchmark::Counter::kAvgIterations);
}

void RecreateCacheFiles() {
  for (const char* const* file = kCacheFiles; *file != nullptr; ++file) {
    WriteApplianceFile(*file, "TDB file\n");
  }
  (void)unlink(kWinbinddCacheLink);
  if (symlink(kWinbinddCacheTarget, kWinbinddCacheLink) != 0) {
    throw std::runtime_error("cannot create the winbindd cache link");
  }
}

void CleanCache(benchmark::State& state) {
  RestoreSampleFiles();
  SetSmbServicesRunning(true);
  const ZEVO::APIEntry cleanCache = FindEntry(3, "clean_cache");
  const Json::Value noParams;
  TimedLoop(state, RecreateCacheFiles, [&] { CallOrThrow(cleanCache, noParams); });
}

}  // namespace

void RegisterSetCases() {
  RegisterCall("set/unchanged", SetUnchanged);
  RegisterCall("set/one_option", [](benchmark::State& s) { SetOneOption(s, true); });
  RegisterCall("set/one_option/service_off", [](benchmark::State& s) { SetOneOption(s, false); });
  RegisterCall("clean_cache", CleanCache);
  RegisterCall("set/workgroup", [](benchmark::State& s) { SetWorkgroup(s, true); });
  RegisterCall("set/workgroup/service_off", [](benchmark::State& s) { SetWorkgroup(s, false); });
  RegisterCall("set/16_clients", [](benchmark::State& s) { ConcurrentSets(s, true); });
  RegisterCall("set/16_clients/service_off",
               [](benchmark::State& s) { ConcurrentSets(s, false); });
}

}  // namespace zevo::bench
