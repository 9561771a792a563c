// A running server answers from what it parsed before, and from the get
// replies it keeps, only while the files are as they were: every kind of
// write, by anyone, is in the very next get. The server keeps its parses for
// its whole life, so this is where a stale answer would show. Each change comes after the files have aged past
// the parse cache's racy window, so that the cache trusts their status.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/process.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using StaleAnswerTest = ServerTest;
using zevo::test::FileText;

constexpr char kSmb[] = "ZEVO.Core.FileServ.SMB";

// Longer than the cache's racy window (20 ms, or two ticks of the kernel's
// coarse clock). Were it shorter the cache would compare bytes instead, and
// the test would still pass: it only tests less.
void LetTheFilesAge() {
  const struct timespec pause = {0, 150 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

void Write(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// Each writes `text` (the same size as before) at `path`, from the
// machine's own namespace into the tree's bound /etc/samba.
void InPlace(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(fd);
}

void RenamedOver(const std::string& path, const std::string& text) {
  Write(path + ".new", text);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

void RemovedAndMadeAgain(const std::string& path, const std::string& text) {
  ASSERT_EQ(unlink(path.c_str()), 0);
  Write(path, text);
}

// smb.conf is a relative link within its folder, swapped for one to a new
// target.
void LinkSwapped(const std::string& path, const std::string& text) {
  static int swaps = 0;
  const std::string target = "smb.conf.v" + std::to_string(++swaps);
  const std::string folder = path.substr(0, path.rfind('/'));
  Write(folder + "/" + target, text);
  ASSERT_EQ(symlink(target.c_str(), (path + ".link").c_str()), 0);
  ASSERT_EQ(std::rename((path + ".link").c_str(), path.c_str()), 0);
}

struct Change {
  const char* name;
  void (*apply)(const std::string& path, const std::string& text);
};

const Change kChanges[] = {
    {"rewritten in place, modification time put back", InPlace},
    {"renamed over", RenamedOver},
    {"removed and made again", RemovedAndMadeAgain},
    {"link swapped", LinkSwapped},
    {nullptr, nullptr},
};

// What a fresh process, with nothing cached, answers.
std::string FreshGet(const std::string& tree) {
  const ProcessResult line = RunProcess({ZEVO_API_PROGRAM, "--root", tree, "call", kSmb, "3", "get"});
  EXPECT_EQ(line.exitCode, 0) << line.err;
  return line.out;
}

TEST_F(StaleAnswerTest, EveryWriteToABoundFolderIsInTheNextGet) {
  StartServer();
  auto admin = AdminClient();
  const std::string smbConf = tree_ + "/etc/samba/smb.conf";
  const std::string original = FileText(smbConf);
  const std::string::size_type at = original.find("max protocol = SMB3");
  ASSERT_NE(at, std::string::npos);
  std::string protocol = "SMB3";
  for (const Change* change = kChanges; change->name != nullptr; ++change) {
    SCOPED_TRACE(change->name);
    if (change->apply == LinkSwapped) LinkSwapped(smbConf, FileText(smbConf));  // a link first
    LetTheFilesAge();
    const Reply before = admin->Smb(3, "get");
    ASSERT_EQ(before.status, 200) << before.body;
    ASSERT_EQ(before.body + "\n", FreshGet(tree_));
    // Asked again: now from the reply the server keeps while the files stand.
    ASSERT_EQ(admin->Smb(3, "get").body, before.body);

    struct stat old {};
    ASSERT_EQ(stat(smbConf.c_str(), &old), 0);
    protocol = protocol == "SMB3" ? "SMB2" : "SMB3";
    std::string text = FileText(smbConf);
    text.replace(at, 19, "max protocol = " + protocol);
    change->apply(smbConf, text);
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, smbConf.c_str(), times, 0), 0);

    const Reply after = admin->Smb(3, "get");
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_NE(after.body, before.body);
    EXPECT_EQ(after.body + "\n", FreshGet(tree_));
  }
}

// The overlaid /etc is changed only through the tree's namespace, as
// overlayfs requires.
TEST_F(StaleAnswerTest, AWriteInsideTheNamespaceToTheOverlaidEtcIsInTheNextGet) {
  StartServer();
  auto admin = AdminClient();
  LetTheFilesAge();
  const Reply before = admin->Smb(3, "get");
  ASSERT_EQ(before.json["data"]["enable_op_lock"], true) << before.body;
  ASSERT_EQ(admin->Smb(3, "get").body, before.body);  // kept
  const ProcessResult edit = RunProcess(
      {ZEVO_API_PROGRAM, "--root", tree_, "exec", "--", "sed", "-i",
       "s/oplock_disabled=\"no\"/oplock_disabled=\"yes\"/", "/etc/zevoinfo.conf"});
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  const Reply after = admin->Smb(3, "get");
  EXPECT_EQ(after.json["data"]["enable_op_lock"], false) << after.body;
}

}  // namespace
}  // namespace zevo::test
