// The harness itself: the sandbox really redirects, the table loads, the
// system-log capture and fault injection reach the calls, and the helpers
// read and edit what they claim to.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <vector>

#include "dispatch/module_table.h"
#include "platform/zevo_system_library.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"
#include "tests/support/syslog_capture.h"

// The glibc function that fortified builds call in place of syslog. It is declared here so that
// the test can call it and take its address whatever the build flags are.
extern "C" void __syslog_chk(int priority, int flag, const char* format, ...);

namespace zevo::test {
namespace {

// Opened before any test mounts a tree: through it the machine's own files
// stay visible after the process has entered the sandbox.
const int gMachineRoot = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);

// The machine's file at `relative` (to /), "<missing>" when there is none.
std::string ReadMachineFile(const char* relative) {
  // openat starts from the descriptor only for relative paths. With a leading slash it would
  // ignore gMachineRoot and read the mounted tree.
  const int fd = openat(gMachineRoot, relative, O_RDONLY | O_CLOEXEC);
  // Any failure to open ends here, including a lack of permission. Comparing before and after
  // still works then, since both reads give "<missing>".
  if (fd < 0) return "<missing>";
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

std::string SampleFile(const std::string& appliancePath) {
  std::string text;
  // ZEVO_SAMPLE_TREE is joined directly to the path, so the path must begin with a slash.
  EXPECT_TRUE(ReadWholeFile(ZEVO_SAMPLE_TREE + appliancePath, &text)) << appliancePath;
  return text;
}

class HarnessTest : public ApplianceTest {
 public:
  using ApplianceTest::WriteFile;  // reached from EXPECT_NONFATAL_FAILURE below
};

TEST_F(HarnessTest, AppliancePathsShowTheTreeCopy) {
  ASSERT_GE(gMachineRoot, 0);
  // rfind with position 0 tests only the start of the string, so 0 means that root_ begins with
  // "/tmp/".
  EXPECT_EQ(root_.rfind("/tmp/", 0), 0u) << root_;
  EXPECT_EQ(Path("/etc/samba/smb.conf"), root_ + "/etc/samba/smb.conf");
  for (const char* path : {"/etc/samba/smb.conf", "/etc/samba/smbinfo.conf", "/etc/zevoinfo.conf",
                           "/etc/passwd", "/etc/shadow", "/var/lib/zevo/service-state/samba"}) {
    EXPECT_EQ(ReadFile(path), SampleFile(path)) << path;
  }
  // The copy's control files run the placeholder daemon, not Samba's.
  const std::string control = ReadFile("/usr/zevo/etc/zevoservice.d/samba.cfg");
  // The literals around the macro join into one string. With the line feed included, the line must
  // end right after the daemon's path.
  EXPECT_NE(control.find("program = " ZEVO_PLACEHOLDER_DAEMON "\n"), std::string::npos) << control;
  EXPECT_NE(control.find("pidfile = /run/samba/smbd.pid\n"), std::string::npos) << control;
  EXPECT_EQ(control.find("ready"), std::string::npos) << control;
  // Guests may write to the "public" share.
  struct stat share {};
  ASSERT_EQ(stat("/var/lib/zevo/shares/public", &share), 0);
  // The mask drops the file type bits. 01777 is read, write and search for everyone plus the
  // sticky bit, which keeps users from deleting each other's files.
  EXPECT_EQ(share.st_mode & 07777, 01777u);
  // Password hashes are for root and its group alone, though git keeps 0644.
  struct stat shadow {};
  ASSERT_EQ(stat("/etc/shadow", &shadow), 0);
  EXPECT_EQ(shadow.st_mode & 07777, 0640u);
  // The appliance's own folders exist even where git keeps none.
  for (const char* folder : {"/var/lib/samba", "/var/cache/samba", "/var/log/samba",
                             "/run/samba", "/var/log/zevo"}) {
    EXPECT_TRUE(FileExists(folder)) << folder;
  }
}

TEST_F(HarnessTest, WritesLandInTheCopyAndNotOnTheMachine) {
  // Taken before the writes and through gMachineRoot; after the mount, the ordinary absolute path
  // would show the tree's copy instead.
  const std::string zevoinfoBefore = ReadMachineFile("etc/zevoinfo.conf");
  const std::string shadowBefore = ReadMachineFile("etc/shadow");
  // Holding the tree's folder name, the marker cannot be confused with the sample's content or
  // with that of a tree in another folder.
  const std::string marker = "written_by=\"" + root_ + "\"\n";

  WriteFile("/etc/zevoinfo.conf", marker);
  WriteFile("/etc/shadow", marker);
  WriteFile("/var/lib/samba/private/harness.tdb", marker);

  for (const char* path : {"/etc/zevoinfo.conf", "/etc/shadow", "/var/lib/samba/private/harness.tdb"}) {
    // Each write is checked from both sides: here through the appliance path, as the module sees
    // it, and below through the temporary folder.
    EXPECT_EQ(ReadFile(path), marker) << path;
    std::string copy;
    EXPECT_TRUE(ReadWholeFile(Path(path), &copy)) << path;
    EXPECT_EQ(copy, marker) << path;
  }
  EXPECT_EQ(ReadMachineFile("etc/zevoinfo.conf"), zevoinfoBefore);
  EXPECT_EQ(ReadMachineFile("etc/shadow"), shadowBefore);
  EXPECT_EQ(ReadMachineFile("var/lib/samba/private/harness.tdb"), "<missing>");
}

// EXPECT_NONFATAL_FAILURE runs its statement inside a static function, which can use neither
// `this` nor local variables. The fixture therefore has to be reached through a global.
HarnessTest* gCurrent = nullptr;

TEST_F(HarnessTest, RefusesToWriteOutsideTheAppliancePaths) {
  gCurrent = this;
  // The macro passes only if the statement causes exactly one non-fatal failure whose message
  // contains "refused", so the ADD_FAILURE in WriteFile does not fail this test.
  EXPECT_NONFATAL_FAILURE(gCurrent->WriteFile("/tmp/zevo-harness-refused", "x"), "refused");
  EXPECT_NONFATAL_FAILURE(gCurrent->WriteFile("/etc/../tmp/zevo-harness-refused", "x"),
                          "refused");
  // The message alone would not prove that nothing was written. Both refused paths name this same
  // file, so one check covers them.
  EXPECT_EQ(access("/tmp/zevo-harness-refused", F_OK), -1);
}

TEST_F(HarnessTest, ModuleTableLoadsAndFindEntryFollowsItsRows) {
  const ZEVO::APITableRow* table = ModuleTable();
  ASSERT_NE(table, nullptr);
  std::vector<ZEVO::APITableRow> rows;
  std::string error;
  ASSERT_TRUE(dispatch::ReadTableRows(table, &rows, &error)) << error;
  // The table may still be empty while the module is being built.
  for (const ZEVO::APITableRow& row : rows) {
    // FindEntry looks in this API only, so rows of another API could not be found through it.
    if (std::string(row.api) != "ZEVO.Core.FileServ.SMB") continue;
    EXPECT_NE(FindEntry(row.version, row.method), nullptr) << row.version << " " << row.method;
  }
  // A version or method without a row must give null, which CallEntry then reports by name.
  EXPECT_EQ(FindEntry(0, "get"), nullptr);
  EXPECT_EQ(FindEntry(3, "no_such_method"), nullptr);
}

TEST_F(HarnessTest, SystemLogLinesAreCapturedNotSent) {
  // The module's references bind in the global scope, where the
  // executable's definitions come first.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "syslog"), reinterpret_cast<void*>(&syslog));
  // Both names have to be checked, because a module built with fortification calls the second one
  // and its lines would otherwise bypass the capture.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "__syslog_chk"), reinterpret_cast<void*>(&__syslog_chk));

  BeginLogCapture();
  // The facility is added to the priority, here 24 + 3 = 27, while the captured line is expected
  // to hold just LOG_ERR, which is 3.
  syslog(LOG_ERR | LOG_DAEMON, "%s:%d Failed to get workgroup.", "ZEVO.Core.FileServ.SMB", 179);
  __syslog_chk(LOG_WARNING, 1, "%s:%d %s", "ZEVO.Core.FileServ.SMB", 7, "checked");
  const std::vector<LogLine> lines = TakeLogCapture();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, LOG_ERR);
  EXPECT_EQ(lines[0].text, "ZEVO.Core.FileServ.SMB:179 Failed to get workgroup.");
  EXPECT_EQ(lines[1].priority, LOG_WARNING);
  EXPECT_EQ(lines[1].text, "ZEVO.Core.FileServ.SMB:7 checked");
  // Taking the lines also ends or empties the capture: a second take finds nothing.
  EXPECT_TRUE(TakeLogCapture().empty());
}

TEST_F(HarnessTest, InjectedFaultFailsTheLibraryCall) {
  char buffer[1024] = {};
  // First shows that the call works without a fault, so the failure below can only come from the
  // injection.
  EXPECT_GE(ZEVOWorkgroupGet(buffer, sizeof buffer), 0) << LastLibraryError();
  EXPECT_STREQ(buffer, "WORKGROUP");

  FailCall("ZEVOWorkgroupGet", "", 1, 0x0101);
  // Compared as a difference, so the test does not depend on whether the earlier call above was
  // counted. The failed call has to count as well.
  const int before = CallCount("ZEVOWorkgroupGet");
  EXPECT_LT(ZEVOWorkgroupGet(buffer, sizeof buffer), 0);
  EXPECT_EQ(VLIBCErrGet(), 0x0101);
  EXPECT_EQ(CallCount("ZEVOWorkgroupGet"), before + 1);
  // times = 1: the next call works again.
  EXPECT_GE(ZEVOWorkgroupGet(buffer, sizeof buffer), 0) << LastLibraryError();
}

TEST_F(HarnessTest, InjectedFaultReachesTheModuleAndItsLog) {
  if (FindEntry(3, "get") == nullptr) GTEST_SKIP() << "the module has no get row yet";
  FailCall("ZEVOWorkgroupGet");
  const Reply reply = Call(3, "get");
  EXPECT_FALSE(reply.success) << reply;
  EXPECT_EQ(reply.code, 2002) << reply;
  ASSERT_FALSE(reply.log.empty()) << reply;
  // Only the first line is pinned, so the module may log more after it. The text must match whole,
  // including the number behind the API name.
  EXPECT_EQ(reply.log.front().priority, LOG_ERR) << reply;
  EXPECT_EQ(reply.log.front().text, "ZEVO.Core.FileServ.SMB:179 Failed to get workgroup.")
      << reply;
}

TEST_F(HarnessTest, EventAndServiceLogsAreParsed) {
  // In these literals \t writes a separating tab, whereas \\t writes a backslash and a t, which
  // Unescape turns back into a tab. The second line ends in four tabs, which gives four empty
  // texts and the eight fields that ParseEventLine requires.
  WriteFile("/var/log/zevo/event.log",
            "2026-01-02T03:04:05Z\t2\t1\t0x11800501\tplain\ttab\\there\tline\\nbreak\tback\\\\slash\n"
            "2026-01-02T03:04:06Z\t2\t1\t0x11800E0A\t\t\t\t\n");
  // Covers both accepted lengths: four fields without a reason and five with one.
  WriteFile("/var/log/zevo/service.log",
            "2026-01-02T03:04:05Z\tstart\tsamba\tok\n"
            "2026-01-02T03:04:06Z\treload\tnmbd\tfailed\tnot running\n");

  const std::vector<EventEntry> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].selector1, 2);
  EXPECT_EQ(events[0].selector2, 1);
  EXPECT_EQ(events[0].code, 0x11800501u);
  EXPECT_EQ(events[0].texts[0], "plain");
  EXPECT_EQ(events[0].texts[1], "tab\there");
  EXPECT_EQ(events[0].texts[2], "line\nbreak");
  EXPECT_EQ(events[0].texts[3], "back\\slash");
  EXPECT_EQ(events[1].code, 0x11800E0Au);
  EXPECT_EQ(events[1].texts[3], "");

  const std::vector<ServiceAction> actions = ServiceActions();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].action, "start");
  EXPECT_EQ(actions[0].service, "samba");
  EXPECT_EQ(actions[0].outcome, "ok");
  EXPECT_EQ(actions[1].outcome, "failed");
  EXPECT_EQ(actions[1].reason, "not running");

  ClearEventsAndActions();
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(ServiceActions().empty());
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  // A fatal assertion returns only from this helper, not from the calling test, which goes on with
  // the text unchanged.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST_F(HarnessTest, SetSmbConfEditsOnlyTheGlobalSection) {
  // Built from the file before any edit, and compared whole at the end, so a change to any other
  // line or share would show.
  std::string expected = ReadFile("/etc/samba/smb.conf");
  // The line keeps its place, but takes the key in the caller's spelling, double blank included,
  // and the three-blank indent of SetSmbConf.
  ReplaceOnce(expected, "   max protocol = SMB3\n", "   Max  Protocol = SMB2_10\n");
  ReplaceOnce(expected, "   min protocol = NT1\n", "");
  // The global section has no such key yet, so it is expected directly below the header.
  ReplaceOnce(expected, "[global]\n", "[global]\n   guest ok = no\n");

  SetSmbConf("Max  Protocol", "SMB2_10");  // matched as Samba matches keys
  SetSmbConf("min protocol", nullptr);
  SetSmbConf("guest ok", "no");  // also a key of the shares, which keep theirs

  EXPECT_EQ(ReadFile("/etc/samba/smb.conf"), expected);
}

TEST_F(HarnessTest, ServicesStartAndTearDownStopsThem) {
  StartServices();
  // The pids are noted while the services run, because after TearDown the tree's pid files are
  // gone.
  std::vector<int> pids;
  for (const char* service : {"samba", "nmbd", "winbindd"}) {
    EXPECT_GT(ServicePid(service), 0) << service;
    EXPECT_TRUE(ServiceEnabled(service)) << service;
    pids.push_back(ServicePid(service));
  }
  EXPECT_TRUE(ServiceActions().empty()) << "StartServices leaves the service log empty";

  // TearDown clears root_, so the path has to be copied first for the check below.
  const std::string tree = root_;
  TearDown();
  for (int pid : pids) {
    // TearDown reports a service that it cannot stop, but only this check proves that the very
    // processes started above have ended.
    EXPECT_FALSE(IsAlive(pid)) << "pid " << pid << " lives on";
  }
  EXPECT_EQ(access(tree.c_str(), F_OK), -1) << tree << " was not removed";
  SetUp();  // for the framework's own TearDown
}

}  // namespace
}  // namespace zevo::test
