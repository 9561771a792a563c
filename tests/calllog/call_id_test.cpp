// Call ids: distinct within a process, from many threads at once, and still
// made at once when the kernel's generator refuses to answer.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calllog/call_id.h"

namespace zevo::calllog {
namespace {

bool IsHexId(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(CallIdTest, IdsFromManyThreadsAreDistinctHex) {
  CallIdSource source;
  EXPECT_TRUE(source.seededByKernel());
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&source, &made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(source.Next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& ids : made) {
    for (const std::string& id : ids) {
      EXPECT_TRUE(IsHexId(id)) << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_NE(CallIdSource().Next(), CallIdSource().Next());  // two starts apart
}

TEST(CallIdTest, HexIdWritesAllSixteenDigits) {
  EXPECT_EQ(HexId(0), "0000000000000000");
  EXPECT_EQ(HexId(0x0123456789ABCDEFULL), "0123456789abcdef");
  EXPECT_EQ(HexId(~0ULL), "ffffffffffffffff");
}

// Makes every getrandom of this process fail with `error`, as a kernel
// without it or a system-call filter would.
bool RefuseGetrandom(int error) {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In a child of its own (the filter stays with the process): ids are made at
// once, distinct and well-formed, from a start that is not the kernel's.
TEST(CallIdTest, IdsAreMadeWhenTheKernelsGeneratorFails) {
  for (const int error : {ENOSYS, EPERM, EAGAIN}) {
    SCOPED_TRACE(error);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);  // a loop that never ends fails the test instead of hanging it
      if (!RefuseGetrandom(error)) _exit(3);
      CallIdSource source;
      if (source.seededByKernel()) _exit(4);
      std::set<std::string> ids;
      for (int i = 0; i < 1000; ++i) {
        const std::string id = source.Next();
        if (!IsHexId(id)) _exit(5);
        ids.insert(id);
      }
      _exit(ids.size() == 1000 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace zevo::calllog
