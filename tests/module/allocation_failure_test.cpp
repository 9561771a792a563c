// Allocations that fail on purpose (failing_new.h) where the module holds
// something it must give back on every way out: Samba paused by
// clean_cache, the option hash of the advanced get and set. The module's
// entry functions answer 2002 when an exception reaches them; what matters
// here is what is left behind.
#include <dlfcn.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "platform/zevo_system_library.h"
#include "tests/harness/harness.h"
#include "tests/module/failing_new.h"

namespace zevo::test {
namespace {

// When the chosen allocation is armed.
enum class Window {
  kNone,
  kWhileSambaIsPaused,  // from the last pause to the first resume of clean_cache
  kWhileAHashIsHeld,    // from each option hash's allocation to its release
};

Window gWindow = Window::kNone;
long gNth = 0;
int gHashesAllocated = 0;
int gHashesFreed = 0;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace zevo::test

extern "C" {

int VLIBServicePause(const char* name) {
  static const auto real = zevo::test::Real<int (*)(const char*)>("VLIBServicePause");
  const int result = real(name);
  if (zevo::test::gWindow == zevo::test::Window::kWhileSambaIsPaused &&
      strcmp(name, "winbindd") == 0) {
    zevo::test::FailAllocation(zevo::test::gNth);
  }
  return result;
}

int VLIBServiceResume(const char* name) {
  static const auto real = zevo::test::Real<int (*)(const char*)>("VLIBServiceResume");
  if (zevo::test::gWindow == zevo::test::Window::kWhileSambaIsPaused) {
    (void)zevo::test::StopFailingAllocations();
  }
  return real(name);
}

VLIBSZHASH* VLIBCSzHashAlloc(int sizeHint) {
  static const auto real = zevo::test::Real<VLIBSZHASH* (*)(int)>("VLIBCSzHashAlloc");
  VLIBSZHASH* hash = real(sizeHint);
  if (hash != nullptr && zevo::test::gWindow == zevo::test::Window::kWhileAHashIsHeld) {
    ++zevo::test::gHashesAllocated;
    zevo::test::FailAllocation(zevo::test::gNth);
  }
  return hash;
}

void VLIBCSzHashFree(VLIBSZHASH* hash) {
  static const auto real = zevo::test::Real<void (*)(VLIBSZHASH*)>("VLIBCSzHashFree");
  if (hash != nullptr && zevo::test::gWindow == zevo::test::Window::kWhileAHashIsHeld) {
    ++zevo::test::gHashesFreed;
    (void)zevo::test::StopFailingAllocations();
  }
  real(hash);
}

}  // extern "C"

namespace zevo::test {
namespace {

// 'R', 'S', 'T', ... of the process; 0 when there is none.
char ProcessState(int pid) {
  const std::string stat = [pid] {
    FILE* file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) return std::string();
    char buffer[512] = {};
    const size_t got = fread(buffer, 1, sizeof buffer - 1, file);
    fclose(file);
    return std::string(buffer, got);
  }();
  const size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether this executable's operator new is the one of failing_new.h: a
// memory checker such as valgrind puts its own in place of every one.
bool AllocationsCanFail() {
  FailAllocation(1);
  bool failed = false;
  try {
    // A call of its own, which the compiler may not leave out as it may a
    // new-expression whose result goes unused.
    void* volatile block = ::operator new(16);
    ::operator delete(block);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  (void)StopFailingAllocations();
  return failed;
}

class AllocationFailure : public ApplianceTest {
 protected:
  void SetUp() override {
    if (!AllocationsCanFail()) GTEST_SKIP() << "operator new is not this test's own here";
    ApplianceTest::SetUp();
  }
  void TearDown() override {
    gWindow = Window::kNone;
    (void)StopFailingAllocations();
    ApplianceTest::TearDown();
  }

  // Calls `method` once for each allocation made while a hash is held,
  // failing that one, until a call makes no more: each call answers once,
  // with 2002 when an allocation failed, and frees every hash it took.
  void SweepWhileAHashIsHeld(const std::string& method, const Json::Value& params) {
    for (gNth = 1;; ++gNth) {
      SCOPED_TRACE("allocation " + std::to_string(gNth) + " failed");
      gHashesAllocated = gHashesFreed = 0;
      gWindow = Window::kWhileAHashIsHeld;
      const Reply reply = Call(3, method, params);
      const bool failed = AllocationFailed();
      (void)StopFailingAllocations();
      gWindow = Window::kNone;
      ASSERT_GT(gHashesAllocated, 0) << reply;
      EXPECT_EQ(gHashesFreed, gHashesAllocated) << "an option hash was left behind";
      EXPECT_EQ(reply.answers, 1) << reply;
      if (!failed) {
        EXPECT_TRUE(reply.success) << reply;
        break;
      }
      EXPECT_EQ(reply.code, 2002) << reply;
      ASSERT_LT(gNth, 100000) << "the sweep never ends";
    }
    EXPECT_GT(gNth, 1) << "no allocation was made while a hash was held";
  }
};

TEST_F(AllocationFailure, CleanCacheNeverLeavesSambaPaused) {
  StartServices();
  // The stand-in library counts the calls of each function, making the
  // count's entry at its first call: a first cleaning makes them all, so
  // that only the module's own allocations are left to fail.
  ASSERT_TRUE(Call(3, "clean_cache").success);
  ClearEventsAndActions();
  WriteFile("/var/lib/samba/registry.tdb", "tdb\n");
  gNth = 1;
  gWindow = Window::kWhileSambaIsPaused;
  const Reply reply = Call(3, "clean_cache");
  gWindow = Window::kNone;
  EXPECT_FALSE(AllocationFailed()) << "an allocation was made while Samba was paused";
  EXPECT_TRUE(reply.success) << reply;
  EXPECT_EQ(reply.answers, 1) << reply;
  EXPECT_FALSE(FileExists("/var/lib/samba/registry.tdb"));
  for (const char* service : {"samba", "nmbd", "winbindd"}) {
    const int pid = ServicePid(service);
    ASSERT_GT(pid, 0) << service;
    EXPECT_NE(ProcessState(pid), 'T') << service << " was left paused";
  }
  std::vector<std::string> resumed;
  for (const ServiceAction& action : ServiceActions()) {
    if (action.action == "resume" && action.outcome == "ok") resumed.push_back(action.service);
  }
  EXPECT_EQ(resumed, (std::vector<std::string>{"samba", "nmbd", "winbindd"}));
}

TEST_F(AllocationFailure, TheAdvancedGetFreesItsHashOnEveryWayOut) {
  SweepWhileAHashIsHeld("get", Json::Value());
}

TEST_F(AllocationFailure, TheAdvancedSetFreesItsHashOnEveryWayOut) {
  // A set that changes nothing: it reads the current settings and applies
  // the advanced options to the file's section, and saves nothing.
  const Reply current = Call(3, "get");
  ASSERT_TRUE(current.success) << current;
  Json::Value params(Json::objectValue);
  params["enable_samba"] = current.data["enable_samba"];
  params["enable_msdfs"] = current.data["enable_msdfs"];
  params["vetofile"] = "/a veto list long enough to live on the heap/";
  SweepWhileAHashIsHeld("set", params);
}

}  // namespace
}  // namespace zevo::test
