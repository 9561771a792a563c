// The installed unit's restrictions (dist/zevo-admin.service.in) applied to
// zevo-api as systemd applies them to the server (zevo-unit-jail), on a
// fresh copy of the sample tree: the restrictions take hold, and a preview,
// which needs a mount namespace of its own, still runs under them.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sample_tree_test.h"
#include "tests/support/process.h"
#include "tests/server/api_client.h"
#include "tests/server/server_process.h"

namespace zevo::test {
namespace {

const std::string kJail = ZEVO_UNIT_JAIL;
const std::string kUnit = ZEVO_UNIT_TEMPLATE;
const std::string kHost = ZEVO_API_PROGRAM;
// LeakSanitizer (in the sanitizer build) stops the process at its end
// through ptrace, which the unit's system call filter rightly kills; the
// jailed programs go without it, every other test keeps it.
const std::vector<std::string> kJailedEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};
constexpr char kSetWorkgroup[] = R"({"enable_samba":false,"workgroup":"OFFICE"})";

// Bits of the capability numbers (linux/capability.h).
constexpr int kCapSysRawio = 17;
constexpr int kCapSysAdmin = 21;
constexpr int kCapSysPtrace = 19;
// What nothing was shown to need, not even Samba's daemons under the unit:
// SETPCAP, LINUX_IMMUTABLE, NET_ADMIN, NET_RAW, IPC_LOCK, SYS_NICE, SETFCAP.
constexpr int kCapsNoneNeeds[] = {8, 9, 12, 13, 14, 23, 31};

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value of "NAME:" in a /proc/PID/status text.
std::string StatusField(const std::string& status, const std::string& name) {
  const size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  const size_t start = status.find_first_not_of(" \t", at + name.size() + 2);
  return status.substr(start, status.find('\n', start) - start);
}

class UnitRestrictionsTest : public SampleTreeTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/systemd-analyze", X_OK) != 0) {
      GTEST_SKIP() << "needs systemd-analyze for the system call groups";
    }
    SampleTreeTest::SetUp();
  }

  ProcessResult Jailed(const std::string& unit, const std::vector<std::string>& command) const {
    std::vector<std::string> argv{kJail, unit, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv, kJailedEnvironment);
  }

  ProcessResult Preview(const std::string& unit) const {
    return Jailed(unit, {kHost, "--root", tree_, "preview", "ZEVO.Core.FileServ.SMB", "3", "set",
                         kSetWorkgroup});
  }
};

TEST_F(UnitRestrictionsTest, TheUnitsRestrictionsTakeHold) {
  const ProcessResult status = Jailed(kUnit, {"/bin/cat", "/proc/self/status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(StatusField(status.out, "NoNewPrivs"), "1");
  EXPECT_EQ(StatusField(status.out, "Seccomp"), "2") << "no system call filter";
  const unsigned long long bounding = std::stoull(StatusField(status.out, "CapBnd"), nullptr, 16);
  EXPECT_EQ(bounding & (1ULL << kCapSysRawio), 0u);
  EXPECT_EQ(bounding & (1ULL << kCapSysPtrace), 0u);
  EXPECT_NE(bounding & (1ULL << kCapSysAdmin), 0u) << "a preview mounts";

  EXPECT_EQ(Jailed(kUnit, {"/usr/bin/unshare", "--mount", "/bin/true"}).exitCode, 0);
  for (const char* other : {"--net", "--user", "--pid", "--ipc", "--uts"}) {
    EXPECT_NE(Jailed(kUnit, {"/usr/bin/unshare", other, "/bin/true"}).exitCode, 0) << other;
  }
}

TEST_F(UnitRestrictionsTest, APreviewRunsUnderTheUnitsRestrictions) {
  const std::string smbConf = ReadText(tree_ + "/etc/samba/smb.conf");
  const ProcessResult preview = Preview(kUnit);
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_EQ(preview.out.rfind("{\"success\":true", 0), 0u) << preview.out << preview.err;
  EXPECT_NE(preview.out.find("OFFICE"), std::string::npos) << preview.out;
  EXPECT_EQ(ReadText(tree_ + "/etc/samba/smb.conf"), smbConf) << "a preview changes nothing";
}

// The server itself under the restrictions, as systemd starts it: its
// preview route runs the preview child, which inherits them.
TEST_F(UnitRestrictionsTest, TheServerUnderTheUnitsRestrictionsAnswersAPreview) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.Start({kJail, kUnit, "--", ZEVO_TEST_SERVER, "--root", tree_, "--listen",
                            "127.0.0.1:0", "--preview-program", kHost},
                           kJailedEnvironment, &error))
      << error;
  {
    ApiClient client(server.port());  // closed before the stop, which waits for it
    ASSERT_EQ(client.Login("admin", "admin-password").status, 200);
    const Reply preview = client.Post("/api/preview/ZEVO.Core.FileServ.SMB/3/set", kSetWorkgroup);
    EXPECT_EQ(preview.status, 200) << preview.body << server.Log();
    EXPECT_EQ(preview.json["success"], true) << preview.body;
  }
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// Samba's daemons started by the server's own manager (the sample tree's
// control files) inherit the unit's bounds: smbd, nmbd and winbindd run,
// answer, serve the shares and take a clean_cache, without the capabilities
// the unit leaves out.
TEST_F(UnitRestrictionsTest, SambasDaemonsRunUnderTheUnitsRestrictions) {
  for (const char* needed : {"/usr/sbin/smbd", "/usr/sbin/nmbd", "/usr/sbin/winbindd",
                             "/usr/bin/smbclient", "/usr/bin/unshare", "/usr/sbin/ip"}) {
    if (access(needed, X_OK) != 0) GTEST_SKIP() << "needs " << needed;
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the daemons' network and pid namespaces";
  const ProcessResult run =
      RunProcess({"/usr/bin/unshare", "--net", "--pid", "--fork", "--mount", "--mount-proc",
                  ZEVO_JAILED_SAMBA, kJail, kUnit, kHost, ZEVO_SAMPLE_TREE});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::istringstream lines(run.out);
  int daemons = 0;
  int shares = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, pid, bounding;
    words >> first >> pid >> bounding;
    if (first == "smbd" || first == "nmbd" || first == "winbindd") {
      ++daemons;
      const unsigned long long set = std::stoull(bounding, nullptr, 16);
      for (const int cap : kCapsNoneNeeds) {
        EXPECT_EQ(set & (1ULL << cap), 0u) << first << " holds capability " << cap;
      }
    }
    if (first == "public" || first == "docs") ++shares;
    if (line.find("\tfailed") != std::string::npos) ADD_FAILURE() << line;
    if (line.rfind("{\"success\":", 0) == 0) {
      EXPECT_EQ(line, "{\"success\":true,\"data\":null}");
    }
  }
  EXPECT_EQ(daemons, 3) << run.out << run.err;
  EXPECT_EQ(shares, 2) << run.out;
}

// The unit as it was, with no namespace allowed: every preview failed.
TEST_F(UnitRestrictionsTest, WithNoNamespaceAllowedAPreviewCannotRun) {
  std::string unit = ReadText(kUnit);
  const std::string allowed = "RestrictNamespaces=mnt";
  ASSERT_NE(unit.find(allowed), std::string::npos);
  unit.replace(unit.find(allowed), allowed.size(), "RestrictNamespaces=yes");
  const std::string path = tree_ + ".unit";
  std::ofstream(path) << unit;
  const ProcessResult preview = Preview(path);
  (void)unlink(path.c_str());
  EXPECT_NE(preview.exitCode, 0) << preview.out;
  EXPECT_NE(preview.err.find("a mount namespace was refused"), std::string::npos) << preview.err;
}

}  // namespace
}  // namespace zevo::test
