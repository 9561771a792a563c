// Test control of the system library: make chosen calls fail.
//
// A failing call returns that function's failure value (negative, null, 0
// or "false" as its contract says) and records `code` as the last error,
// with this file's name and the line of the check.
//
// Faults can also be given to a process through the environment, read when
// the library is loaded:
//   ZEVO_FAULTS="ZEVOWorkgroupGet,VLIBServicePause:nmbd,VLIBCFileSetSectionValue*2"
// Each item is FUNCTION[:ARGUMENT][*TIMES]: ARGUMENT limits the fault to calls
// whose first text argument equals it; TIMES limits how often it fires
// (default: every matching call).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Makes calls of `function` fail. `argument` null: any call; else only calls
// whose first text argument equals it. `times` < 0: every matching call;
// else only the next `times` of them. `code` is recorded as the last error.
void ZevoFaultInject(const char* function, const char* argument, int times, int code);
// Removes every fault.
void ZevoFaultClear(void);
// How many calls of `function` (any argument) the library has seen since the
// last ZevoFaultClear; lets a test check that a call was or was not made.
int ZevoFaultCallCount(const char* function);
// Non-zero while any fault is armed.
int ZevoFaultsArmed(void);

#ifdef __cplusplus
}
#endif
