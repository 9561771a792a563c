// No link is followed out of the tree: a tree holding a link at any folder
// the sandbox creates, mounts or binds is refused with a message naming it,
// and the folder the link points to stays byte for byte as it was.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sandbox/sandbox_tree.h"
#include "tests/support/sample_tree.h"
#include "tests/support/temp_folder.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
  const char* folder;  // replaced in the tree by a link to the decoy
  const char* method;  // the call that would write through it
  const char* params;
};

constexpr LinkCase kLinkCases[] = {
    {"etc/samba", "set", R"({"enable_samba":false,"enable_msdfs":true})"},
    {"var/lib/samba", "clean_cache", ""},
    {".sandbox", "get", ""},
    {".sandbox/work", "get", ""},
    {"etc", "set", R"({"enable_samba":false,"enable_op_lock":false})"},
    {"var/lib", "clean_cache", ""},
};

class SandboxLinksTest : public SandboxTest {
 protected:
  // The decoy holds a copy of the tree's folder (what a call would expect to
  // find there), plus a marker.
  void ReplaceByLink(const std::string& folder) {
    const fs::path inTree = fs::path(tree_) / folder;
    fs::create_directories(inTree);
    fs::copy(inTree, decoy_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::ofstream(decoy_ + "/marker") << "outside the tree\n";
    fs::remove_all(inTree);
    fs::create_directory_symlink(decoy_, inTree);
  }

  const TempFolder decoyFolder_{"zevo-decoy"};
  const std::string decoy_ = decoyFolder_.path();
};

TEST_F(SandboxLinksTest, LinkAtAnyFolderOfTheSandboxIsRefused) {
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.folder);
    TearDown();
    SetUp();
    ReplaceByLink(c.folder);
    const auto before = FolderSnapshot(decoy_);

    const ProcessResult result = Call(c.method, c.params);
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(tree_ + "/" + c.folder + " is a symbolic link"), std::string::npos)
        << Describe(result);
    EXPECT_EQ(FolderSnapshot(decoy_), before);
    EXPECT_EQ(ReadHolder().pid, 0) << "no sandbox may stay behind";
  }
}

TEST_F(SandboxLinksTest, TreeRootMayBeALink) {
  const std::string link = decoy_ + "/tree";
  ASSERT_EQ(symlink(tree_.c_str(), link.c_str()), 0);
  const ProcessResult set = RunProcess({ZEVO_API_PROGRAM, "--root", link, "call",
                                        "ZEVO.Core.FileServ.SMB", "3", "set",
                                        R"({"enable_samba":false,"enable_msdfs":true})"});
  EXPECT_EQ(set.exitCode, 0) << Describe(set);
  const ProcessResult get = Call("get");
  EXPECT_EQ(Reply(get)["data"]["enable_msdfs"], Json::Value(true)) << Describe(get);
}

}  // namespace
}  // namespace zevo::test
