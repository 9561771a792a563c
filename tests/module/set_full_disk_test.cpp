// A set on a full file system: the call fails with 2002 and its own lines,
// and the system library's line before them names the file and the
// system's reason, so that a person sees why. /etc/samba is a small tmpfs,
// filled up, mounted in this test process's own mount namespace over the
// tree the harness mounted there.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/module/set_support.h"

namespace zevo::test {
namespace {

constexpr char kSamba[] = "/etc/samba";

class SetFullDisk : public SetTest {
 protected:
  void SetUp() override {
    SetTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string smbConf = ReadFile("/etc/samba/smb.conf");
    const std::string smbInfo = ReadFile("/etc/samba/smbinfo.conf");
    ASSERT_EQ(mount("tmpfs", kSamba, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755"), 0);
    mounted_ = true;
    WriteFile("/etc/samba/smb.conf", smbConf);
    WriteFile("/etc/samba/smbinfo.conf", smbInfo);
    // Every block taken: the next write of a file finds no room.
    const int filler = open("/etc/samba/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
    SambaOff();
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(umount2(kSamba, MNT_DETACH), 0);
    }
    SetTest::TearDown();
  }

  bool mounted_ = false;
};

TEST_F(SetFullDisk, TheSystemsReasonAndTheFileComeBeforeTheCallsOwnLines) {
  const struct {
    const char* request;
    std::vector<std::string> lines;  // before the request line
  } kCases[] = {
      {R"({"enable_samba":false,"workgroup":"FULLDISK"})",
       {"syslib: cannot write /etc/samba/smb.conf: No space left on device",
        ModuleLine(476, "Failed to set workgroup.")}},
      {R"({"enable_samba":false,"enable_msdfs":true})",
       {"syslib: cannot write /etc/samba/smbinfo.conf.tmp: No space left on device",
        ModuleLine(935, "Failed to call SaveSmbAdvConf()"),
        ModuleLine(686, "Failed to set advanced data.")}},
  };
  const FileSnapshot before = Snapshot();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request);
    const Reply reply = CallJson(3, "set", c.request);
    EXPECT_EQ(reply.code, 2002) << reply;
    EXPECT_EQ(LinesBeforeRequest(reply), c.lines);
  }
  ExpectUnchanged(before);
  EXPECT_FALSE(FileExists("/etc/samba/smbinfo.conf.tmp"));
}


// A full state folder: the set used to write all three files, then fail on
// nmbd's record with no daemon restarted, and the same set once there was
// room again changed nothing and restarted nothing. Now it is refused
// before anything is written, and goes through once there is room.
class SetFullStateFolder : public SetTest {
 protected:
  static constexpr char kState[] = "/var/lib/zevo/service-state";

  void SetUp() override {
    SetTest::SetUp();
    if (HasFatalFailure()) return;
    ServicesOn();
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(kState)) {
      if (entry.is_regular_file()) files.emplace_back(entry.path(), ReadFile(entry.path()));
    }
    ASSERT_EQ(mount("tmpfs", kState, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755"), 0);
    mounted_ = true;
    for (const auto& [path, content] : files) WriteFile(path, content);
    const int filler = open(kFiller, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(umount2(kState, MNT_DETACH), 0);
    }
    SetTest::TearDown();
  }

  static constexpr char kFiller[] = "/var/lib/zevo/service-state/filler";
  bool mounted_ = false;
};

TEST_F(SetFullStateFolder, ASetIsRefusedBeforeItWritesAndGoesThroughOnceThereIsRoom) {
  const char* request = R"({"enable_samba":true,"workgroup":"FULLSTATE"})";
  const FileSnapshot before = Snapshot();
  const Reply refused = CallJson(3, "set", request);
  EXPECT_EQ(refused.code, 2002) << refused;
  const std::vector<std::string> lines = LinesBeforeRequest(refused);
  ASSERT_EQ(lines.size(), 3u) << refused;
  EXPECT_EQ(lines[0], "syslib: cannot write /var/lib/zevo/service-state/nmbd.room: "
                      "No space left on device");
  EXPECT_EQ(lines[1].rfind("syslib: service nmbd cannot be acted on: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(ModuleLine(466, "Cannot act on nmbd: nothing written."), 0), 0u)
      << lines[2];
  ExpectUnchanged(before);
  EXPECT_TRUE(ServiceActions().empty()) << Describe(ServiceActions());

  ASSERT_EQ(unlink(kFiller), 0);
  const Reply done = CallJson(3, "set", request);
  EXPECT_EQ(done.code, 0) << done;
  EXPECT_EQ(ActionNames(ServiceActions()),
            (std::vector<std::string>{"restart nmbd", "restart winbindd", "restart samba"}))
      << Describe(ServiceActions());
}

}  // namespace
}  // namespace zevo::test
