// Setting up and tearing down a fresh appliance tree for each test.
#include <filesystem>

#include "syslib/common/fault_injection.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"
#include "sandbox/sandbox.h"
#include "tests/support/syslog_capture.h"
#include "tests/support/sample_tree.h"
#include "platform/zevo_system_library.h"

namespace zevo::test {
namespace {

// Stops every service of the mounted tree that runs, through the service
// manager, then kills whatever it left.
void StopTreeServices() {
  for (const std::string& service : TreeServices()) {
    if (RunningServicePid(service) > 0 && VLIBServiceStop(service.c_str(), 0) < 0) {
      ADD_FAILURE() << "TearDown: cannot stop service " << service << " ("
                    << LastLibraryError() << ")";
    }
  }
  KillLeftoverServiceProcesses();
}

}  // namespace

bool TreeMounted(const std::string& root) {
  return !root.empty() && sandbox::MountedRoot() == root;
}

void ApplianceTest::SetUp() {
  std::string error;
  const std::string copy = CopySampleTree(&error);
  ASSERT_FALSE(copy.empty()) << error;
  root_ = copy;
  ASSERT_TRUE(UsePlaceholderDaemons(root_, &error)) << error;
  ASSERT_TRUE(sandbox::MountInProcess(root_, &error)) << error;
  root_ = sandbox::MountedRoot();  // the same folder, as the sandbox spells it
  ZevoFaultClear();
  BeginLogCapture();
}

void ApplianceTest::TearDown() {
  if (root_.empty()) return;
  ZevoFaultClear();  // a fault left by the test must not stop the clean-up
  if (TreeMounted(root_)) {
    StopTreeServices();
    std::string error;
    EXPECT_TRUE(sandbox::Unmount(&error)) << error;
  }
  std::string error;
  EXPECT_TRUE(RemoveTree(root_, &error)) << error;
  root_.clear();
}

}  // namespace zevo::test
