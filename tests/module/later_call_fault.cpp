// Interposed system-library functions that can fail a chosen later call.
#include "tests/module/later_call_fault.h"

#include <dlfcn.h>
#include <string.h>

#include <atomic>

#include "platform/zevo_system_library.h"

namespace zevo::test {
namespace {

struct LaterFault {
  const char* function;
  std::atomic<int> passing;  // calls still let through; -1: disarmed
};

// The row with the null name ends the searches. Each function interposed below needs its own row,
// because Fires uses the pointer from Find directly.
LaterFault gFaults[] = {
    {"VLIBCFileSetSectionValue", {-1}},
    {"VLIBCSzHashAlloc", {-1}},
    {nullptr, {-1}},
};

LaterFault* Find(const char* function) {
  for (LaterFault* fault = gFaults; fault->function != nullptr; ++fault) {
    if (strcmp(fault->function, function) == 0) return fault;
  }
  return nullptr;
}

// True when this call is the one to fail.
bool Fires(const char* function) {
  LaterFault* fault = Find(function);
  int left = fault->passing.load();
  // Each call takes one from the counter until it reaches -1. With passing 1, the first call sees
  // 1 and goes through, the second sees 0 and fails, and the third sees -1 and goes through. A
  // lost exchange reloads left, so two threads cannot both take the same value.
  while (left >= 0 && !fault->passing.compare_exchange_weak(left, left - 1)) {
  }
  return left == 0;
}

template <typename Function>
Function Real(const char* name) {
  // RTLD_NEXT skips this executable's own definition; a plain lookup could find the interposer
  // again and recurse without end.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void FailLaterCall(const char* function, int passing) {
  LaterFault* fault = Find(function);
  // A name without a row is ignored, and no fault is armed.
  if (fault != nullptr) fault->passing = passing;
}

void ClearLaterCallFaults() {
  for (LaterFault* fault = gFaults; fault->function != nullptr; ++fault) fault->passing = -1;
}

}  // namespace zevo::test

extern "C" {

int VLIBCFileSetSectionValue(const char* path, const char* section, const char* key,
                             const char* value) {
  static const auto real = zevo::test::Real<int (*)(const char*, const char*, const char*,
                                                    const char*)>("VLIBCFileSetSectionValue");
  if (zevo::test::Fires("VLIBCFileSetSectionValue")) return -1;
  return real(path, section, key, value);
}

VLIBSZHASH* VLIBCSzHashAlloc(int sizeHint) {
  static const auto real = zevo::test::Real<VLIBSZHASH* (*)(int)>("VLIBCSzHashAlloc");
  if (zevo::test::Fires("VLIBCSzHashAlloc")) return nullptr;
  return real(sizeHint);
}

}  // extern "C"
