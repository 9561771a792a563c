// Whole-file replacement: what a writer killed before its rename left
// beside the file goes with the next successful write, once it is a minute
// old; anything else beside the file stays.
#include "syslib/common/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "syslib/common/stale_temporaries.h"
#include "tests/syslib/test_files.h"

namespace zevo::syslib {
namespace {

namespace fs = std::filesystem;
using test::FolderListing;
using test::FileText;
using test::TempFolder;
using test::WriteText;

// Sets the modification time of `path` (not of a link's target) `age`
// seconds back.
void Age(const std::string& path, std::time_t age) {
  const std::time_t then = std::time(nullptr) - age;
  const struct timespec times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(AtomicFileTest, NextWriteRemovesTemporariesOfADeadWriter) {
  TempFolder dir;
  const std::string file = dir.File("smb.conf");
  WriteText(file, "old\n");
  const struct {
    const char* name;
    std::time_t age;
    bool stays;
  } neighbours[] = {
      {".smb.conf.Ab3xZ9", 3600, false},  // a killed writer's
      {".smb.conf.q0Q0q0", 61, false},
      {".smb.conf.fresh1", 5, true},      // a live writer's, perhaps
      {".smb.conf.Ab3xZ", 3600, true},    // not mkstemp's six characters
      {".smb.conf.Ab-xZ9", 3600, true},
      {".smbinfo.conf.Ab3xZ9", 3600, true},  // another file's
      {"smb.conf.Ab3xZ9", 3600, true},
  };
  for (const auto& neighbour : neighbours) {
    WriteText(dir.File(neighbour.name), "partial");
    Age(dir.File(neighbour.name), neighbour.age);
  }
  // Only regular files go: a folder or a link of that name stays.
  fs::create_directory(dir.File(".smb.conf.folder"));
  Age(dir.File(".smb.conf.folder"), 3600);
  ASSERT_EQ(symlink(file.c_str(), dir.File(".smb.conf.linked").c_str()), 0);
  Age(dir.File(".smb.conf.linked"), 3600);

  // A failed write removes nothing: a folder cannot be renamed over.
  fs::create_directories(dir.File("folder/inside"));
  WriteText(dir.File(".folder.Ab3xZ9"), "partial");
  Age(dir.File(".folder.Ab3xZ9"), 3600);
  EXPECT_FALSE(ReplaceFileAtomically(dir.File("folder"), "new\n"));
  EXPECT_TRUE(fs::exists(dir.File(".folder.Ab3xZ9")));

  ASSERT_TRUE(ReplaceFileAtomically(file, "new\n"));
  EXPECT_EQ(FileText(file), "new\n");
  for (const auto& neighbour : neighbours) {
    EXPECT_EQ(fs::exists(dir.File(neighbour.name)), neighbour.stays) << neighbour.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.File(".smb.conf.folder")));
  EXPECT_TRUE(fs::is_symlink(dir.File(".smb.conf.linked")));
  EXPECT_EQ(FileText(file), "new\n");
}

TEST(AtomicFileTest, TemporaryNamesAreThoseMkstempMakes) {
  EXPECT_TRUE(IsTemporaryNameOf(".shadow.a1B2c3", "shadow"));
  EXPECT_FALSE(IsTemporaryNameOf(".shadow.a1B2c", "shadow"));
  EXPECT_FALSE(IsTemporaryNameOf(".shadow.a1B2c3d", "shadow"));
  EXPECT_FALSE(IsTemporaryNameOf(".shadow.a1/2c3", "shadow"));
  EXPECT_FALSE(IsTemporaryNameOf("..a1B2c3", ""));
}

}  // namespace
}  // namespace zevo::syslib
