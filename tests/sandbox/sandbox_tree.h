// A fresh sample tree on which the tests run zevo-api processes, and what
// they look at: the tree's holder and its namespace, and folders byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/file_text.h"
#include "tests/harness/sample_tree_test.h"

namespace zevo::test {

// The holder named by TREE/.sandbox/holder: pid 0 when there is no record.
struct Holder {
  pid_t pid = 0;
  std::string mountNamespace;  // "DEVICE INODE" of its /proc/PID/ns/mnt
};

class SandboxTest : public SampleTreeTest {
 protected:
  // Ends every process left in the tree's namespace, then removes the tree.
  void TearDown() override;

  // zevo-api --root TREE ARGS...
  ProcessResult Api(const std::vector<std::string>& args) const;
  // zevo-api --root TREE call ZEVO.Core.FileServ.SMB 3 METHOD [PARAMS]
  ProcessResult Call(const std::string& method, const std::string& params = "") const;
  Holder ReadHolder() const;

};

// "DEVICE INODE" of /proc/PID/ns/mnt, "" when the process is gone.
std::string MountNamespaceOf(pid_t pid);

// True when no live process has this pid (a zombie counts as gone).
bool ProcessGone(pid_t pid);

// Polls `condition` every 20 ms for up to `seconds`; its last answer.
bool WaitFor(const std::function<bool()>& condition, int seconds);

// Sends SIGKILL to every process in the mount namespace "DEVICE INODE" that
// sees the tree at `tree` (never another test's processes, should the
// number have been reused) and waits until they are gone.
void KillNamespace(const std::string& mountNamespace, const std::string& tree);

// Every entry below `folder` (links not followed): relative path -> type,
// mode and content. Equal snapshots mean nothing in the folder changed.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// The reply line of a call as JSON (null when it is not JSON).
Json::Value Reply(const ProcessResult& result);

std::string Describe(const ProcessResult& result);

}  // namespace zevo::test
