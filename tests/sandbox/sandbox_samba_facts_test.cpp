// What the installed Samba answered is kept for the next zevo-api process:
// a second get on the tree runs no testparm, and a new testparm is asked
// again. testparm is counted by a wrapper in the tree's /usr/bin, which runs
// the machine's own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/sandbox/sandbox_tree.h"

namespace zevo::test {
namespace {

constexpr char kInstalledTestparm[] = "/usr/bin/testparm";

class SandboxSambaFactsTest : public SandboxTest {
 protected:
  // The wrapper, written inside the tree's namespace as an upgrade would
  // (a new file renamed over the old); `note` makes each version differ.
  void InstallWrapper(const std::string& note) {
    const std::string script =
        "#!/bin/sh\\n# " + note +
        "\\necho run >> /var/lib/zevo/testparm-runs\\nexec /usr/bin/testparm.real \"$@\"\\n";
    const ProcessResult made = Api(
        {"exec", "--", "/bin/sh", "-c",
         "printf '" + script + "' > /usr/bin/testparm.new && chmod 755 /usr/bin/testparm.new && "
         "mv /usr/bin/testparm.new /usr/bin/testparm"});
    ASSERT_EQ(made.exitCode, 0) << Describe(made);
  }
  size_t Runs() const {
    const std::string runs = FileText(tree_ + "/var/lib/zevo/testparm-runs");
    return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }
  void ExpectGet() const {
    const ProcessResult get = Call("get");
    ASSERT_EQ(get.exitCode, 0) << Describe(get);
    EXPECT_EQ(Reply(get)["success"], Json::Value(true)) << Describe(get);
  }
};

TEST_F(SandboxSambaFactsTest, ASecondProcessRunsNoTestparmUntilItChanges) {
  if (access(kInstalledTestparm, X_OK) != 0) GTEST_SKIP() << "no testparm installed";
  std::filesystem::create_directories(tree_ + "/usr/bin");
  std::filesystem::copy_file(kInstalledTestparm, tree_ + "/usr/bin/testparm.real");
  InstallWrapper("first");

  ExpectGet();
  const size_t first = Runs();
  EXPECT_GE(first, 1u) << "the first process asks Samba";
  ExpectGet();
  ExpectGet();
  EXPECT_EQ(Runs(), first) << "later processes read the kept answers";

  InstallWrapper("second");
  ExpectGet();
  EXPECT_GT(Runs(), first) << "a new testparm is asked again";
}

}  // namespace
}  // namespace zevo::test
