// The lock around one set call, on its own: it excludes other threads of
// the same process and other processes, goes with a process that dies, and
// gives up after its wait.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_lock.h"
#include "common/whole_set_lock.h"
#include "tests/support/temp_folder.h"

namespace {

class WholeSetLockTest : public ::testing::Test {
 protected:
  const zevo::test::TempFolder folder_{"set-lock-test"};
  const std::string path_ = folder_.File("smbinfo.conf.lock");
};

TEST_F(WholeSetLockTest, ASecondHolderInTheSameProcessWaitsAndGivesUp) {
  smb::WholeSetLock first(path_.c_str());
  ASSERT_TRUE(first.Acquire(0));
  smb::WholeSetLock second(path_.c_str());
  EXPECT_FALSE(second.Acquire(50));
}

TEST_F(WholeSetLockTest, AnotherThreadGetsTheLockOnlyAfterItIsReleased) {
  std::atomic<bool> released{false};
  std::atomic<bool> acquiredBeforeRelease{false};
  auto first = std::make_unique<smb::WholeSetLock>(path_.c_str());
  ASSERT_TRUE(first->Acquire(0));
  std::thread waiter([&] {
    smb::WholeSetLock second(path_.c_str());
    const bool acquired = second.Acquire(10000);
    EXPECT_TRUE(acquired);
    if (acquired && !released) acquiredBeforeRelease = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  first.reset();
  waiter.join();
  EXPECT_FALSE(acquiredBeforeRelease);
}

// Sets that queue one after another while the lock is held get it in that
// order, and one that gives up meanwhile holds nobody up.
TEST_F(WholeSetLockTest, WaitersInOneProcessAreServedInArrivalOrder) {
  constexpr int kWaiters = 6;
  constexpr int kGivesUp = 2;  // this one waits only briefly
  smb::ArrivalQueue& queue = smb::ArrivalQueue::For(path_.c_str());
  auto first = std::make_unique<smb::WholeSetLock>(path_.c_str());
  ASSERT_TRUE(first->Acquire(0));
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      smb::WholeSetLock lock(path_.c_str());
      if (!lock.Acquire(i == kGivesUp ? 1 : 30000)) return;
      std::lock_guard<std::mutex> guard(orderMutex);
      order.push_back(i);
    });
    if (i == kGivesUp) {
      waiters[i].join();  // gave up, and left the queue
      continue;
    }
    // The next one arrives only once this one is queued behind the holder.
    const size_t queued = static_cast<size_t>(i) + 2 - (i > kGivesUp ? 1 : 0);
    while (queue.Arrived() < queued) std::this_thread::yield();
  }
  first.reset();
  for (int i = 0; i < kWaiters; ++i) {
    if (i != kGivesUp) waiters[i].join();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5}));
}

TEST_F(WholeSetLockTest, AHolderThatDiesLetsTheLockGo) {
  int ready[2];
  int finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(finish[1]);  // or the gate below would never see its end
    smb::WholeSetLock held(path_.c_str());
    const char ok = held.Acquire(0) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    char byte;
    (void)!read(finish[0], &byte, 1);
    _exit(0);  // dies holding the lock
  }
  close(ready[1]);
  close(finish[0]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  smb::WholeSetLock mine(path_.c_str());
  EXPECT_FALSE(mine.Acquire(20));
  close(finish[1]);
  // Asleep in flock, woken when the holder's end lets the lock go.
  EXPECT_TRUE(mine.Acquire(30000));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
}

TEST_F(WholeSetLockTest, AnUnopenableLockFileFails) {
  const std::string missing = folder_.File("missing/lock");
  smb::WholeSetLock lock(missing.c_str());
  EXPECT_FALSE(lock.Acquire(0));
}

}  // namespace

namespace {

// Shared takers keep their descriptor open between calls: two holds on one
// thread are one lock, let go only at the last release, and a thread's
// shared hold still keeps an exclusive taker out after many calls.
class SharedLockTest : public ::testing::Test {
 protected:
  const zevo::test::TempFolder folder_{"shared-lock-test"};
  const std::string path_ = folder_.File("settings.lock");
};

TEST_F(SharedLockTest, TheLastReleaseOfAThreadLetsTheKeptLockGo) {
  for (int call = 0; call < 3; ++call) {  // the descriptor kept from the call before
    smb::FileLock outer(path_.c_str(), smb::LockMode::kShared, 1);
    smb::FileLock inner(path_.c_str(), smb::LockMode::kShared, 1);
    ASSERT_TRUE(outer.Acquire(0));
    ASSERT_TRUE(inner.Acquire(0));
    inner.Release();
    smb::FileLock writer(path_.c_str(), smb::LockMode::kExclusive, 1);
    EXPECT_FALSE(writer.Acquire(20)) << "call " << call << ": the outer hold was let go";
    outer.Release();
    EXPECT_TRUE(writer.Acquire(0)) << "call " << call;
  }
  // Another thread's shared hold is its own lock.
  smb::FileLock mine(path_.c_str(), smb::LockMode::kShared, 1);
  ASSERT_TRUE(mine.Acquire(0));
  std::thread([&] {
    smb::FileLock theirs(path_.c_str(), smb::LockMode::kShared, 1);
    EXPECT_TRUE(theirs.Acquire(0));
  }).join();
  smb::FileLock writer(path_.c_str(), smb::LockMode::kExclusive, 1);
  EXPECT_FALSE(writer.Acquire(20));
}

}  // namespace
