// Fault injection: which calls fail, how often, what they record, and that
// every public function outside the services asks first.
#include "syslib/common/fault_injection.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "syslib/common/last_error.h"
#include "tests/syslib/test_files.h"
#include "platform/zevo_system_library.h"

namespace {

// Arms faults by function name and checks that the named call returns its failure value and
// records the given code. The first tests cover the limits on a fault: an argument to match, a
// number of firings, and clearing. The last walks a table of public functions in a forked child,
// which reports back through its exit status. Faults and call counts are shared by the whole
// process, so the fixture clears them around each test and the table clears them before each row.
constexpr int kCode = 0x7777;

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZevoFaultClear();
    zevo::test::WriteText(path_, "[global]\nk = v\n");
  }
  void TearDown() override { ZevoFaultClear(); }
  // Declared before the paths because members are initialised in order and both paths are built
  // from it.
  zevo::test::TempFolder dir_;
  const std::string path_ = dir_.File("a.conf");
  const std::string other_ = dir_.File("b.conf");
};

TEST_F(FaultInjectionTest, ArgumentLimitsTheFault) {
  // An empty file is enough, since the call asks whether the path exists and not what it holds.
  zevo::test::WriteText(other_, "");
  ZevoFaultInject("VLIBCFileExist", path_.c_str(), -1, kCode);
  EXPECT_EQ(VLIBCFileExist(path_.c_str()), 0);
  EXPECT_EQ(VLIBCErrGet(), kCode);
  EXPECT_STREQ(VLIBCErrorGetFile(), "config_files.cpp");
  EXPECT_GT(VLIBCErrorGetLine(), 0);
  EXPECT_EQ(VLIBCFileExist(other_.c_str()), 1);
  EXPECT_EQ(VLIBCFileExist(path_.c_str()), 0) << "no count given: every matching call";
  // Counts calls, not firings: two matched the argument and failed, and the one for the other path
  // passed but is counted too.
  EXPECT_EQ(ZevoFaultCallCount("VLIBCFileExist"), 3);
}

TEST_F(FaultInjectionTest, TimesLimitsHowOftenItFires) {
  ZevoFaultInject("VLIBCFileCheckKeyValue", nullptr, 2, kCode);
  // With a limit of 2 the first two calls return 0, then the real answer 1 comes through, as the
  // fixture's file does hold k = v.
  for (int expected : {0, 0, 1, 1}) {
    EXPECT_EQ(VLIBCFileCheckKeyValue(path_.c_str(), "k", "v", 0), expected);
  }
}

TEST_F(FaultInjectionTest, ClearRemovesFaultsAndCounts) {
  ZevoFaultInject("VLIBCSzHashAlloc", nullptr, -1, kCode);
  EXPECT_EQ(VLIBCSzHashAlloc(4), nullptr);
  VLIBCSzHashFree(nullptr);
  // No fault was armed for this function, yet its call is counted.
  EXPECT_EQ(ZevoFaultCallCount("VLIBCSzHashFree"), 1);
  ZevoFaultClear();
  EXPECT_EQ(ZevoFaultCallCount("VLIBCSzHashAlloc"), 0);
  VLIBSZHASH* hash = VLIBCSzHashAlloc(4);
  EXPECT_NE(hash, nullptr);
  VLIBCSzHashFree(hash);
}

// Each public function with a call that shows its failure value. Arguments
// that would change a fixed appliance path are ones that the call refuses
// anyway, and the table runs in a mount namespace of its own with scratch
// /etc and /var, so a missing check cannot reach the machine's files.
struct FaultRow {
  const char* function;
  std::function<bool()> failed;
};

// Returns the number of rows that did not fail as ordered. The hash must hold k, and the file must
// hold k in [global]; otherwise a lookup could return its failure value because the data is absent
// and not because of the fault.
int RunFaultTable(VLIBSZHASH* hash, const std::string& path) {
  ZEVOUSER* user = nullptr;
  VLIBUSERSHADOW* shadow = nullptr;
  char buffer[64];
  const char* key = nullptr;
  const char* p = path.c_str();
  // Failure values differ by function: null for pointers, a negative number for most status calls,
  // and 0 for those that answer yes or no and for VLIBCFileAddSection. A new row must test the
  // value that its own function uses.
  const FaultRow rows[] = {
      {"VLIBCSzHashAlloc", [] { return VLIBCSzHashAlloc(4) == nullptr; }},
      {"VLIBCSzHashGetValue", [&] { return VLIBCSzHashGetValue(hash, "k") == nullptr; }},
      {"VLIBCSzHashSetValue", [&] { return VLIBCSzHashSetValue(&hash, "k", "w") < 0; }},
      {"VLIBCSzHashRemoveKey", [&] { return VLIBCSzHashRemoveKey(hash, "k") < 0; }},
      {"VLIBCSzHashGetEntry", [&] { return VLIBCSzHashGetEntry(hash, 0, &key, &key) < 0; }},
      {"VLIBCFileExist", [&] { return VLIBCFileExist(p) == 0; }},
      {"VLIBCFileGetSection", [&] { return VLIBCFileGetSection(p, "global", &hash) < 0; }},
      {"VLIBCFileAddSection", [&] { return VLIBCFileAddSection(p, "g", hash, "%s=%s\n") == 0; }},
      {"VLIBCFileGetSectionValue",
       [&] { return VLIBCFileGetSectionValue(p, "global", "k", buffer, sizeof buffer) < 0; }},
      {"VLIBCFileSetSectionValue", [&] { return VLIBCFileSetSectionValue(p, "global", "k", "w") < 0; }},
      {"VLIBCFileCheckKeyValue", [&] { return VLIBCFileCheckKeyValue(p, "k", "v", 0) == 0; }},
      {"VLIBCINFOSetKeyValue", [] { return VLIBCINFOSetKeyValue("k", "refused\n") < 0; }},
      {"ZEVOUserGet", [&] { return ZEVOUserGet("root", &user) < 0 && user == nullptr; }},
      {"VLIBCMResultAlloc", [] { return VLIBCMResultAlloc() == nullptr; }},
      {"VLIBUserShadowAlloc", [&] { return VLIBUserShadowAlloc(&shadow, 1) < 0 && !shadow; }},
      {"VLIBUserShadowExpiryDaySet", [] { return VLIBUserShadowExpiryDaySet(nullptr, -1) < 0; }},
      {"VLIBUserShadowPasswordSet", [] { return VLIBUserShadowPasswordSet(nullptr, "") < 0; }},
      {"ZEVOLocalAccountUserSetOne",
       [] { return ZEVOLocalAccountUserSetOne("guest", nullptr, nullptr, nullptr) < 0; }},
      {"ZEVOWorkgroupGet", [&] { return ZEVOWorkgroupGet(buffer, sizeof buffer) < 0; }},
      {"ZEVOWinsGet", [&] { return ZEVOWinsGet(buffer, sizeof buffer) < 0; }},
      {"ZEVOWorkgroupSet", [] { return ZEVOWorkgroupSet("refused\n") < 0; }},
      {"ZEVOWinsSet", [] { return ZEVOWinsSet("refused\n") < 0; }},
      {"ZEVOWinsIsJoined", [] { return ZEVOWinsIsJoined() == 0; }},
      {"ZEVOWinsIsADServer", [] { return ZEVOWinsIsADServer() == 0; }},
      {"ZEVOWinsSetSectionKey", [] { return ZEVOWinsSetSectionKey("global", "k\n", "v") < 0; }},
      {"ZEVOLogSet1", [] { return ZEVOLogSet1(2, 1, 0x11800501u, "x", "", "", "") < 0; }},
      {nullptr, nullptr},
  };
  int failures = 0;
  for (const FaultRow* row = rows; row->function != nullptr; ++row) {
    // Drops the previous row's fault and counts, so the count checked below belongs to this row
    // alone.
    ZevoFaultClear();
    ZevoFaultInject(row->function, nullptr, 1, kCode);
    const bool failed = row->failed();
    // The return value alone proves little, as refused arguments fail anyway. The recorded code
    // ties the failure to the injected fault, and a count of 1 shows that the function asked once.
    if (!failed || VLIBCErrGet() != kCode || ZevoFaultCallCount(row->function) != 1) {
      std::fprintf(stderr, "%s: failed=%d code=0x%X calls=%d\n", row->function, failed,
                   VLIBCErrGet(), ZevoFaultCallCount(row->function));
      ++failures;
    }
  }
  return failures;
}

TEST_F(FaultInjectionTest, EveryFunctionAsksFirst) {
  VLIBSZHASH* hash = VLIBCSzHashAlloc(4);
  ASSERT_EQ(VLIBCSzHashSetValue(&hash, "k", "v"), 0);
  // The namespace change and the mounts stay in the child, so the test process keeps its own view
  // of the files. The child works on its own copy of the hash, and the parent still has to free
  // the original.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Making the tree private comes first: where mounts are shared, the two scratch mounts would
    // otherwise spread back to the parent's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("scratch", "/etc", "tmpfs", 0, nullptr) || mount("scratch", "/var", "tmpfs", 0, nullptr)) {
      // _exit skips the exit handlers and buffered output inherited from the test process. 77
      // stands apart from the 0 and 1 used for the table's result.
      _exit(77);
    }
    // Reduced to 0 or 1, because an exit status keeps just eight bits and a raw count could also
    // collide with 77.
    _exit(RunFaultTable(hash, path_) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  VLIBCSzHashFree(hash);
  // A child killed by a signal has no exit status to read, so this must hold before WEXITSTATUS is
  // used.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the functions named above";
}

}  // namespace
