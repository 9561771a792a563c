// Fails one later call of a system-library function, after letting the
// first ones through: for the failures that the stand-in's own faults (which
// hit the next matching call) cannot reach, such as the second of two writes
// to the same file. Works by interposing the function in the test
// executable, whose symbols the module binds to first.
#pragma once

namespace zevo::test {

// Supported: "VLIBCFileSetSectionValue", "VLIBCSzHashAlloc". The call after
// `passing` calls from now fails once, with the function's failure value.
void FailLaterCall(const char* function, int passing);
// Disarms every such fault.
void ClearLaterCallFaults();

}  // namespace zevo::test
