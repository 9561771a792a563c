// Faults injected on demand (fault_injection.h), and the per-function call
// counts. Every public call of the library asks here first, from any
// thread, so the common case (no fault armed) takes no lock: it adds to its
// call site's counter and reads one flag. The fault list itself is guarded
// by a mutex, taken only while a fault is armed. Faults can be armed only in
// test builds (ZEVO_FAULT_HOOK): the shipped library counts calls and never
// fails one on purpose.
#include "syslib/common/fault_injection.h"

#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "syslib/common/last_error.h"
#include "syslib/common/read_record.h"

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
  std::vector<Fault> faults;  // under the mutex
};

// Whether the fault list may be non-empty: kUnread until the first call
// reads the environment, then set under the mutex as faults come and go.
enum Armed : int { kUnread, kDisarmed, kArmed };
std::atomic<int> gArmed{kUnread};

// Every call site's counter, newest first; counters are never destroyed.
std::atomic<CallCounter*> gCounters{nullptr};

#if ZEVO_FAULT_HOOK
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
#endif

// Built on first use, with the faults that the environment names.
FaultState& State() {
  static FaultState* state = [] {
    auto* fresh = new FaultState;  // never destroyed: calls may come during exit
#if ZEVO_FAULT_HOOK
    if (const char* list = std::getenv("ZEVO_FAULTS")) ParseFaultList(list, &fresh->faults);
#endif
    gArmed.store(fresh->faults.empty() ? kDisarmed : kArmed, std::memory_order_release);
    return fresh;
  }();
  return *state;
}


bool Matches(const Fault& fault, const char* function, const char* argument) {
  if (fault.times == 0 || fault.function != function) return false;
  return fault.anyArgument || (argument != nullptr && fault.argument == argument);
}

}  // namespace

CallCounter::CallCounter(const char* function)
    : function_(function), answersFromFiles_(read_record::AnswersFromFiles(function)) {
  CallCounter* head = gCounters.load(std::memory_order_relaxed);
  do {
    next_ = head;
  } while (!gCounters.compare_exchange_weak(head, this, std::memory_order_release,
                                            std::memory_order_relaxed));
}

bool FaultHit(CallCounter& counter, const char* argument, const char* file, int line) {
  counter.Add();
  if (!counter.answersFromFiles()) read_record::NoteOtherCall();
  if (gArmed.load(std::memory_order_acquire) == kDisarmed) return false;
  FaultState& state = State();
  int code = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    auto fault = state.faults.begin();
    while (fault != state.faults.end() && !Matches(*fault, counter.function(), argument)) ++fault;
    if (fault == state.faults.end()) return false;
    code = fault->code;
    if (fault->times > 0 && --fault->times == 0) state.faults.erase(fault);
    if (state.faults.empty()) gArmed.store(kDisarmed, std::memory_order_release);
  }
  RecordError(code, file, line);
  return true;
}

}  // namespace zevo::syslib

extern "C" {

#if ZEVO_FAULT_HOOK
void ZevoFaultInject(const char* function, const char* argument, int times, int code) {
  if (function == nullptr || *function == '\0' || times == 0) return;
  zevo::syslib::FaultState& state = zevo::syslib::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.faults.push_back({function, argument == nullptr, argument ? argument : "",
                          times < 0 ? -1 : times, code});
  zevo::syslib::gArmed.store(zevo::syslib::kArmed, std::memory_order_release);
}
#endif

void ZevoFaultClear(void) {
  zevo::syslib::FaultState& state = zevo::syslib::State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.faults.clear();
    zevo::syslib::gArmed.store(zevo::syslib::kDisarmed, std::memory_order_release);
  }
  for (zevo::syslib::CallCounter* counter =
           zevo::syslib::gCounters.load(std::memory_order_acquire);
       counter != nullptr; counter = counter->next()) {
    counter->Reset();
  }
}

int ZevoFaultsArmed(void) {
  return zevo::syslib::gArmed.load(std::memory_order_acquire) == zevo::syslib::kDisarmed ? 0 : 1;
}

int ZevoFaultCallCount(const char* function) {
  if (function == nullptr) return 0;
  int calls = 0;
  for (zevo::syslib::CallCounter* counter =
           zevo::syslib::gCounters.load(std::memory_order_acquire);
       counter != nullptr; counter = counter->next()) {
    if (std::strcmp(counter->function(), function) == 0) calls += counter->count();
  }
  return calls;
}

}  // extern "C"
