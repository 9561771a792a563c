// A thread's held lines: kept while its HeldLines lives, and also from a
// thread that joined its hold (PAM's transaction runs on one of its own);
// none once released or ended, so a late line of the joined thread goes to
// the system log as ever and never to a hold that is gone.
#include <gtest/gtest.h>

#include <syslog.h>

#include <memory>
#include <thread>

#include "calllog/held_lines.h"

namespace zevo::calllog {
namespace {

bool HeldOnAnotherThread(const SharedHold& hold) {
  bool held = false;
  std::thread([&] {
    const JoinedHold joined(hold);
    held = Hold(LOG_NOTICE, "pam_unix(zevo-admin:auth): authentication failure");
  }).join();
  return held;
}

TEST(HeldLinesTest, AJoinedThreadsLinesAreHeldUntilTheHoldIsReleasedOrEnds) {
  EXPECT_FALSE(Hold(LOG_NOTICE, "no hold")) << "a thread without a hold";
  SharedHold shared;
  {
    HeldLines held;
    shared = ShareHold();
    EXPECT_TRUE(Hold(LOG_NOTICE, "own line"));
    EXPECT_TRUE(HeldOnAnotherThread(shared));
    EXPECT_FALSE(HeldOnAnotherThread(nullptr)) << "a thread that joined none";
    held.Release();
    EXPECT_FALSE(Hold(LOG_NOTICE, "after the release"));
    EXPECT_FALSE(HeldOnAnotherThread(shared));
  }
  {
    auto dropped = std::make_unique<HeldLines>();
    shared = ShareHold();
    EXPECT_TRUE(HeldOnAnotherThread(shared));
    dropped.reset();  // left out
    EXPECT_FALSE(HeldOnAnotherThread(shared)) << "the hold ended";
  }
  EXPECT_FALSE(Hold(LOG_NOTICE, "no hold again"));
  // Nested holds: the inner one ends, the outer holds again.
  HeldLines outer;
  {
    HeldLines inner;
    inner.Release();
    EXPECT_FALSE(Hold(LOG_NOTICE, "inner released"));
  }
  EXPECT_TRUE(Hold(LOG_NOTICE, "the outer's"));
}

}  // namespace
}  // namespace zevo::calllog
