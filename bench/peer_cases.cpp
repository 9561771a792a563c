// What an administrator would otherwise run to answer the same question:
// Samba's own reader, testparm, on the same tree in the same mount
// namespace; and the whole zevo-api process (start, mount, load, call).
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
#ifndef ZEVO_EMPTY_MAIN_PATH
#error "ZEVO_EMPTY_MAIN_PATH must name the empty program linked with JsonCpp"
#endif

namespace zevo::bench {
namespace {

const std::vector<std::string> kTestparm = {"testparm", "-s", "--parameter-name=max protocol"};

std::vector<std::string> HostGet(const std::string& root) {
  std::vector<std::string> argv = {ZEVO_HOST_PATH};
  if (!root.empty()) argv.insert(argv.end(), {"--root", root});
  argv.insert(argv.end(), {"call", "ZEVO.Core.FileServ.SMB", "3", "get"});
  return argv;
}

// Runs the program once and checks its answer before it is timed.
void CheckAnswer(const std::vector<std::string>& argv, int mountNamespace,
                 const std::string& expected) {
  const test::ProcessResult run = RunProgram(argv, true, mountNamespace);
  if (run.exitCode == 127) throw std::runtime_error(argv[0] + " is not installed");
  if (run.exitCode != 0 || run.out.find(expected) == std::string::npos) {
    throw std::runtime_error(argv[0] + " exited " + std::to_string(run.exitCode) +
                             " and printed: " + run.out);
  }
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& argv,
                 int mountNamespace) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult run = RunProgram(argv, false, mountNamespace);
    const auto end = std::chrono::steady_clock::now();
    if (run.exitCode != 0) throw std::runtime_error(argv[0] + " failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void Testparm(benchmark::State& state) {
  RestoreSampleFiles();
  CheckAnswer(kTestparm, -1, "SMB3");
  TimeProcess(state, kTestparm, -1);
}

// As run from the machine's shell: zevo-api mounts a tree of its own.
void HostProcessGet(benchmark::State& state) {
  static const std::string root = CopyTreeForAnotherProcess();
  const std::vector<std::string> argv = HostGet(root);
  CheckAnswer(argv, HostMountNamespace(), "{\"success\":true");
  TimeProcess(state, argv, HostMountNamespace());
}

// Inside the tree's namespace, as on the appliance itself: no mounts.
void HostProcessGetInNamespace(benchmark::State& state) {
  RestoreSampleFiles();
  const std::vector<std::string> argv = HostGet("");
  CheckAnswer(argv, -1, "{\"success\":true");
  TimeProcess(state, argv, -1);
}

// What starting a command costs: `zevo-api list` (load the module, print
// its table) against a program that does nothing, linked with JsonCpp.
void HostProcessList(benchmark::State& state) {
  const std::vector<std::string> argv = {ZEVO_HOST_PATH, "list"};
  CheckAnswer(argv, -1, "ZEVO.Core.FileServ.SMB");
  TimeProcess(state, argv, -1);
}

void EmptyProcess(benchmark::State& state) {
  TimeProcess(state, {ZEVO_EMPTY_MAIN_PATH}, -1);
}

void RegisterProcess(const char* name, void (*body)(benchmark::State&)) {
  // A process takes milliseconds: a longer run evens out the machine's noise.
  RegisterTimed(name, body, benchmark::kMillisecond)->MinTime(1.5);
}

}  // namespace

void RegisterPeerCases() {
  RegisterProcess("peer/testparm", Testparm);
  RegisterProcess("peer/zevo_api_get", HostProcessGet);
  RegisterProcess("peer/zevo_api_get/in_namespace", HostProcessGetInNamespace);
  RegisterProcess("process/start/zevo_api_list", HostProcessList);
  RegisterProcess("process/start/empty_jsoncpp", EmptyProcess);
}

}  // namespace zevo::bench
