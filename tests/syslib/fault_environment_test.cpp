// Faults given through ZEVO_FAULTS, which is read on the library's first use:
// set here before main, before any test calls the library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "syslib/common/fault_injection.h"
#include "syslib/common/last_error.h"
#include "platform/zevo_system_library.h"

namespace {

const bool kEnvironmentSet =
    setenv("ZEVO_FAULTS", "VLIBCFileExist:/,VLIBCSzHashAlloc*2,bad*x,,ZEVOWinsIsJoined", 1) == 0;

TEST(FaultEnvironmentTest, ItemsNameFunctionArgumentAndTimes) {
  ASSERT_TRUE(kEnvironmentSet);
  EXPECT_EQ(VLIBCFileExist("/"), 0);
  EXPECT_EQ(VLIBCErrGet(), zevo::syslib::kErrNotFound);
  EXPECT_EQ(VLIBCFileExist("/tmp"), 1);
  EXPECT_EQ(VLIBCSzHashAlloc(1), nullptr);
  EXPECT_EQ(VLIBCSzHashAlloc(1), nullptr);
  VLIBSZHASH* hash = VLIBCSzHashAlloc(1);
  EXPECT_NE(hash, nullptr) << "*2 fires twice only";
  VLIBCSzHashFree(hash);
  EXPECT_EQ(ZEVOWinsIsJoined(), 0);
  EXPECT_EQ(ZevoFaultCallCount("ZEVOWinsIsJoined"), 1);
  EXPECT_EQ(ZevoFaultCallCount("bad"), 0);
}

}  // namespace
