// Faults injected on demand (fault_injection.h), and the per-function call
// counts. One mutex guards both: the library is called from any thread.
#include "standins/syslib/common/fault_injection.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "standins/syslib/common/last_error.h"

namespace zevo::syslib {
namespace {

// Code recorded by faults given through ZEVO_FAULTS, which cannot name one.
constexpr int kEnvironmentFaultCode = kErrNotFound;

struct Fault {
  std::string function;
  bool anyArgument;
  std::string argument;  // when !anyArgument
  int times;             // < 0: every matching call
  int code;
};

struct FaultState {
  std::mutex mutex;
  std::vector<Fault> faults;
  // Transparent, so that counting a call builds no string.
  std::map<std::string, int, std::less<>> calls;
};

bool ParseTimes(const std::string& text, int* times) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *times = std::atoi(text.c_str());
  return true;
}

// One item FUNCTION[:ARGUMENT][*TIMES]; false when it is malformed.
bool ParseFaultItem(std::string item, Fault* fault) {
  fault->times = -1;
  fault->code = kEnvironmentFaultCode;
  const std::string::size_type star = item.rfind('*');
  if (star != std::string::npos) {
    if (!ParseTimes(item.substr(star + 1), &fault->times)) return false;
    item.erase(star);
  }
  const std::string::size_type colon = item.find(':');
  fault->anyArgument = colon == std::string::npos;
  fault->function = item.substr(0, colon);
  if (!fault->anyArgument) fault->argument = item.substr(colon + 1);
  return !fault->function.empty();
}

void ParseFaultList(const char* list, std::vector<Fault>* faults) {
  std::string text(list);
  std::string::size_type start = 0;
  while (start <= text.size()) {
    std::string::size_type end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    Fault fault;
    if (item.empty()) {
      // Tolerate "a,,b" and a trailing comma.
    } else if (ParseFaultItem(item, &fault)) {
      faults->push_back(fault);
    } else {
      std::fprintf(stderr, "ZEVO_FAULTS: ignoring malformed item \"%s\"\n", item.c_str());
    }
    start = end + 1;
  }
}

// Built on first use, with the faults that the environment names.
FaultState& State() {
  static FaultState* state = [] {
    auto* fresh = new FaultState;  // never destroyed: calls may come during exit
    if (const char* list = std::getenv("ZEVO_FAULTS")) ParseFaultList(list, &fresh->faults);
    return fresh;
  }();
  return *state;
}

// Under the state's mutex.
void Count(FaultState& state, const char* function) {
  const auto found = state.calls.find(std::string_view(function));
  if (found != state.calls.end()) {
    ++found->second;
  } else {
    state.calls.emplace(function, 1);
  }
}

bool Matches(const Fault& fault, const char* function, const char* argument) {
  if (fault.times == 0 || fault.function != function) return false;
  return fault.anyArgument || (argument != nullptr && fault.argument == argument);
}

}  // namespace

bool FaultHit(const char* function, const char* argument, const char* file, int line) {
  FaultState& state = State();
  int code = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    Count(state, function);
    auto fault = state.faults.begin();
    while (fault != state.faults.end() && !Matches(*fault, function, argument)) ++fault;
    if (fault == state.faults.end()) return false;
    code = fault->code;
    if (fault->times > 0 && --fault->times == 0) state.faults.erase(fault);
  }
  RecordError(code, file, line);
  return true;
}

void CountCall(const char* function) {
  FaultState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Count(state, function);
}

}  // namespace zevo::syslib

extern "C" {

void ZevoFaultInject(const char* function, const char* argument, int times, int code) {
  if (function == nullptr || *function == '\0' || times == 0) return;
  zevo::syslib::FaultState& state = zevo::syslib::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.faults.push_back({function, argument == nullptr, argument ? argument : "",
                          times < 0 ? -1 : times, code});
}

void ZevoFaultClear(void) {
  zevo::syslib::FaultState& state = zevo::syslib::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.faults.clear();
  state.calls.clear();
}

int ZevoFaultCallCount(const char* function) {
  if (function == nullptr) return 0;
  zevo::syslib::FaultState& state = zevo::syslib::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto found = state.calls.find(function);
  return found == state.calls.end() ? 0 : found->second;
}

}  // extern "C"
