// The status's parts in-process: smbstatus's JSON read into sessions, shares
// and open files; smbstatus missing, hanging, failing or unreadable giving
// "unknown" within its bound; the services of a tree of placeholder daemons
// running and stopped; whether Samba (Debian's testparm) reads the module's
// included file, for the ways smb.conf may or may not include it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "dispatch/reply_line.h"
#include "syslib/services/service_manager.h"
#include "syslib/services/service_states.h"
#include "status/appliance_status.h"
#include "status/samba_reads.h"
#include "status/smbstatus_clients.h"
#include "tests/syslib/test_files.h"

namespace zevo::status {
namespace {

using test::FileText;
using test::TempFolder;
using test::WriteText;

// What Debian's smbstatus 4.17 printed for a guest on loopback holding one
// file open, and a second session over IPv6 signing with AES, holding none.
constexpr char kTwoSessions[] = R"({"timestamp": "2026-12-24T21:10:28.894552+0000",
 "version": "4.17.12-Debian", "smb_conf": "/etc/samba/smb.conf",
 "sessions": {
  "1141883307": {"session_id": "1141883307",
   "server_id": {"pid": "19", "task_id": "0", "vnn": "4294967295", "unique_id": "1"},
   "uid": 1000, "gid": 1000, "username": "guest", "groupname": "guest",
   "remote_machine": "127.0.0.1", "hostname": "ipv4:127.0.0.1:46514",
   "session_dialect": "SMB3_11", "encryption": {"cipher": "-", "degree": "none"},
   "signing": {"cipher": "-", "degree": "none"}},
  "77": {"session_id": "77", "server_id": {"pid": "23", "task_id": "0"},
   "uid": 0, "gid": 0, "username": "root", "groupname": "root",
   "remote_machine": "WORKSTATION", "hostname": "ipv6:[2001:db8::7]:50000",
   "session_dialect": "SMB3_00", "encryption": {"cipher": "AES-128-CCM", "degree": "full"},
   "signing": {"cipher": "AES-128-CMAC", "degree": "full"}}},
 "tcons": {
  "4238811200": {"service": "public", "server_id": {"pid": "19"}, "tcon_id": "4238811200",
   "session_id": "1141883307", "machine": "127.0.0.1",
   "connected_at": "2026-12-24T21:10:26.927901+00:00"}},
 "open_files": {
  "/var/lib/zevo/shares/public/f.txt": {"service_path": "/var/lib/zevo/shares/public",
   "filename": "f.txt", "num_pending_deletes": 0,
   "opens": {"19/5": {"server_id": {"pid": "19"}, "uid": 1000, "share_file_id": "5"},
             "19/6": {"server_id": {"pid": "19"}, "uid": 1000, "share_file_id": "6"}}}}})";

TEST(SmbstatusTest, SessionsSharesAndOpenFilesAreRead) {
  Json::Value clients;
  std::string error;
  ASSERT_TRUE(ParseSmbstatus(kTwoSessions, &clients, &error)) << error;
  EXPECT_TRUE(clients["known"].asBool());
  EXPECT_EQ(clients["session_count"].asInt(), 2);
  EXPECT_EQ(clients["open_file_count"].asInt(), 1);
  ASSERT_EQ(clients["sessions"].size(), 2u);

  // Members in name order: "1141883307" before "77".
  const Json::Value& guest = clients["sessions"][0];
  EXPECT_EQ(guest["user"], "guest");
  EXPECT_EQ(guest["address"], "127.0.0.1");
  EXPECT_EQ(guest["protocol"], "SMB3_11");
  EXPECT_EQ(guest["encryption"], "none");
  EXPECT_EQ(guest["signing"], "none");
  EXPECT_EQ(guest["open_files"].asInt(), 1);  // one file, however many handles
  EXPECT_EQ(dispatch::CompactJson(guest["shares"]), R"(["public"])");

  const Json::Value& root = clients["sessions"][1];
  EXPECT_EQ(root["address"], "2001:db8::7");
  EXPECT_EQ(root["machine"], "WORKSTATION");
  EXPECT_EQ(root["encryption"], "AES-128-CCM");
  EXPECT_EQ(root["signing"], "AES-128-CMAC");
  EXPECT_EQ(root["open_files"].asInt(), 0);

  EXPECT_EQ(clients["open_files"][0]["name"], "f.txt");
  EXPECT_EQ(clients["open_files"][0]["sessions"][0], "1141883307");
}

TEST(SmbstatusTest, OutputThatIsNotSmbstatusJsonIsRefused) {
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"({"sessions": {}, "tcons": {}})",
      R"({"sessions": [], "tcons": {}, "open_files": {}})",
      R"({"sessions": {}, "tcons": {}, "open_files": {}} trailing)",
      R"({"sessions": {"1": {}, "1": {}}, "tcons": {}, "open_files": {}})",
      R"({"sessions": {} /* none */, "tcons": {}, "open_files": {}})",
      "{\"sessions\": {\"\xFF\": {}}, \"tcons\": {}, \"open_files\": {}}",
      // Malformed UTF-8 in a value: a surrogate, an overlong form, a cut
      // sequence; and a control byte, which JSON strings never hold raw.
      "{\"sessions\": {\"1\": {\"username\": \"\xED\xA0\x80\"}}, \"tcons\": {}, \"open_files\": {}}",
      "{\"sessions\": {\"1\": {\"username\": \"\xC0\xAF\"}}, \"tcons\": {}, \"open_files\": {}}",
      "{\"sessions\": {\"1\": {\"username\": \"\xC3\"}}, \"tcons\": {}, \"open_files\": {}}",
      "{\"sessions\": {\"1\": {\"username\": \"a\x1E\"}}, \"tcons\": {}, \"open_files\": {}}",
      // Only the first of a repeated member counts.
      R"({"sessions": {"1": {}}, "tcons": {}, "open_files": [], "open_files": {}})",
  };
  for (const char* text : cases) {
    Json::Value clients;
    std::string error;
    EXPECT_FALSE(ParseSmbstatus(text, &clients, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Forms an answer may take besides the plain one: each is read as the
// same answer would be read plainly.
TEST(SmbstatusTest, EveryFormOfAnAnswerIsReadAlike) {
  const std::string plain = R"({"sessions": {"7": {"username": "jos\u00e9", "uid": 1000,
    "server_id": {"pid": "19"}}}, "tcons": {}, "open_files": {"/f": {"opens":
    {"19/1": {"server_id": {"pid": 19}, "uid": "1000"}, "x": 5}}}})";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"UTF-8 instead of an escape", "{\"sessions\": {\"7\": {\"username\": \"jos\xC3\xA9\",\n"
                                     "\"uid\": 1000, \"server_id\": {\"pid\": \"19\"}}}, \"tcons\": {},\n"
                                     "\"open_files\": {\"/f\": {\"opens\": {\"19/1\": {\"server_id\":\n"
                                     "{\"pid\": 19}, \"uid\": \"1000\"}, \"x\": 5}}}}"},
      {"a byte order mark first", "\xEF\xBB\xBF" + plain},
      {"a NUL byte and more after the answer", plain + std::string("\0junk", 5)},
      {"a member repeated: the first counts",
       R"({"sessions": {"7": {"username": "jos\u00e9", "username": "x", "uid": 1000,
    "server_id": {"pid": "19"}, "server_id": {"pid": "20"}}}, "tcons": {}, "tcons": 5,
    "open_files": {"/f": {"opens": {"19/1": {"server_id": {"pid": 19}, "uid": "1000"}, "x": 5}},
    "/g": 1}})"},
  };
  Json::Value expected;
  std::string error;
  ASSERT_TRUE(ParseSmbstatus(plain, &expected, &error)) << error;
  // Integers read as their digits: the open of pid 19, uid "1000" is the
  // session's; the open that is no object belongs to no one.
  EXPECT_EQ(expected["sessions"][0]["user"], "jos\u00e9");
  EXPECT_EQ(expected["sessions"][0]["open_files"], 1);
  EXPECT_EQ(dispatch::CompactJson(expected["open_files"][0]["sessions"]), R"(["7"])");
  for (const Case& c : cases) {
    Json::Value clients;
    ASSERT_TRUE(ParseSmbstatus(c.text, &clients, &error)) << c.name << ": " << error;
    EXPECT_EQ(dispatch::CompactJson(clients), dispatch::CompactJson(expected)) << c.name;
  }
}

// Lets shell scripts in a temporary folder play the part of smbstatus, so that each test decides
// what the program prints, how it exits and whether it answers at all.
class FakeSmbstatusTest : public ::testing::Test {
 protected:
  // An executable script `name` in the test's folder running `body`.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_.File(name);
    WriteText(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute bit the script could not be started. This is EXPECT and not ASSERT
    // because a fatal assertion returns without a value, which a function returning a string
    // cannot do.
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }
  TempFolder folder_{"zevo-status"};
};

// Whatever stands in the way, the answer is "unknown" with a reason, and
// never later than the bound (a hanging smbstatus is killed at it).
TEST_F(FakeSmbstatusTest, AnUnansweringSmbstatusGivesUnknownWithinItsBound) {
  // The scripts are written while this array is initialized; "missing" is only a path, with no
  // file made for it. "exec" lets sleep take over the shell's process, so killing the child ends
  // the sleep as well. "babbles" exits normally but prints JSON that breaks off, and "killed"
  // sends itself signal 9, so it has no exit code to report.
  struct Case {
    std::string program;
    const char* reason;
  } cases[] = {
      {folder_.File("missing"), "smbstatus cannot be run"},
      {Script("hangs", "exec sleep 60"), "did not answer within 300 ms"},
      {Script("fails", "echo 'smbstatus: cannot open locking.tdb' >&2; exit 1"),
       "smbstatus failed (exit 1): smbstatus: cannot open locking.tdb"},
      {Script("babbles", "echo '{\"sessions\":'"), "cannot be read"},
      {Script("killed", "kill -9 $$"), "ended by a signal"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const Json::Value clients = AskSmbstatus(c.program, std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(clients["known"].asBool()) << c.program;
    // The expected text need only occur somewhere in the reason, which may say more around it.
    EXPECT_NE(clients["reason"].asString().find(c.reason), std::string::npos)
        << c.program << ": " << clients["reason"].asString();
    // The bound holds however loaded the machine: the child is killed at
    // 300 ms, and nothing else waits.
    EXPECT_LT(took, std::chrono::seconds(30)) << c.program;
  }
}

// Samba's own testparm parses each smb.conf: an include counts however it
// is written, and only where Samba takes it in.
TEST_F(FakeSmbstatusTest, SambaReadsTheIncludedFileOnlyWhereTestparmTakesItIn) {
  const std::string included = folder_.File("smbinfo.conf");
  WriteText(included, "[global]\n    vfs objects=dirsort\n");
  struct Case {
    const char* name;
    std::string smbConf;
    bool read;
  } cases[] = {
      {"the appliance's last line of [global]",
       "[global]\n   workgroup = W\n   include = " + included + "\n[docs]\n   path = /tmp\n", true},
      {"no spaces, other case", "[global]\nINCLUDE=" + included + "\n", true},
      {"a continued line", "[global]\n   include = \\\n" + included + "\n", true},
      {"Debian's stock file: no include", "[global]\n   workgroup = W\n[homes]\n   browseable = no\n",
       false},
      {"commented out", "[global]\n;   include = " + included + "\n#include = " + included + "\n",
       false},
      {"another file", "[global]\n   include = " + included + ".old\n", false},
  };
  for (const Case& c : cases) {
    WriteText(folder_.File("smb.conf"), c.smbConf);
    SambaReadsSources sources;
    sources.smbConf = folder_.File("smb.conf");
    sources.includedFiles = {included};
    const Json::Value reads = SambaReads(sources);
    EXPECT_EQ(reads["all_files"], Json::Value(c.read)) << c.name << ": " << dispatch::CompactJson(reads);
    EXPECT_EQ(reads["not_read"].size(), c.read ? 0u : 1u) << c.name;
    if (!c.read) {
      EXPECT_EQ(reads["not_read"][0], included) << c.name;
    }
  }
  // Parameters this Samba does not know, in smb.conf and in a file it
  // includes, named with their file and line; known ones are not.
  WriteText(included, "[global]\n    vfs objects=dirsort\n    Zevo  Catia=yes\n");
  WriteText(folder_.File("smb.conf"),
            "[global]\n   workgroup = W\n   bogus \\\n   name = 1\n   include = " + included +
                "\n[docs]\n   path = /tmp\n   enable veto files = yes\n");
  {
    SambaReadsSources sources;
    sources.smbConf = folder_.File("smb.conf");
    sources.includedFiles = {included};
    const Json::Value unknown = SambaReads(sources)["unknown_parameters"];
    // A continued line is named at its first line, as Samba joins it.
    ASSERT_EQ(unknown.size(), 3u) << dispatch::CompactJson(unknown);
    EXPECT_EQ(dispatch::CompactJson(unknown[0]), R"({"file":")" + folder_.File("smb.conf") +
                                                     R"(","line":3,"parameter":"bogus    name"})");
    EXPECT_EQ(dispatch::CompactJson(unknown[1]),
              R"({"file":")" + included + R"(","line":3,"parameter":"Zevo  Catia"})");
    EXPECT_EQ(dispatch::CompactJson(unknown[2]), R"({"file":")" + folder_.File("smb.conf") +
                                                     R"(","line":8,"parameter":"enable veto files"})");
  }
  // A missing smb.conf: nothing of it is read, and the reason says so.
  SambaReadsSources missing;
  missing.smbConf = folder_.File("none.conf");
  missing.includedFiles = {included};
  Json::Value reads = SambaReads(missing);
  EXPECT_EQ(reads["all_files"], Json::Value(false)) << dispatch::CompactJson(reads);
  EXPECT_EQ(reads["reason"], "testparm cannot load " + missing.smbConf);
  // No answer from testparm: unknown, with the reason, within the bound.
  for (const auto& [program, reason] :
       {std::pair{folder_.File("no-testparm"), "testparm cannot run"},
        std::pair{Script("slow-testparm", "exec sleep 60"), "testparm did not answer in time"}}) {
    SambaReadsSources sources;
    sources.testparm = program;
    sources.limit = std::chrono::milliseconds(300);
    reads = SambaReads(sources);
    EXPECT_TRUE(reads["all_files"].isNull()) << dispatch::CompactJson(reads);
    EXPECT_EQ(reads["reason"].asString().rfind(reason, 0), 0u) << dispatch::CompactJson(reads);
  }
}

TEST_F(FakeSmbstatusTest, ServicesRunningAndStoppedWithTheirClients) {
  const std::string run = folder_.File("run");
  ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder_.File("control").c_str(), 0755), 0);
  StatusSources sources;
  const syslib::ServicePaths paths{folder_.File("control"), folder_.File("state"),
                                  folder_.File("service.log"), run};
  sources.services = std::make_shared<syslib::ServiceManagerStates>(paths);
  sources.smbstatus = Script("smbstatus", "cat <<'END'\n" + std::string(kTwoSessions) + "\nEND");
  for (const char* name : {"samba", "nmbd", "winbindd"}) {
    const std::string pidFile = run + "/" + name + ".pid";
    WriteText(folder_.File("control") + "/" + name + ".cfg",
              std::string("program = ") + ZEVO_PLACEHOLDER_DAEMON + "\narguments = --pidfile " +
                  pidFile + "\npidfile = " + pidFile + "\n");
  }
  sources.lockDir = run;
  sources.sambaReads.smbConf = folder_.File("smb.conf");
  WriteText(sources.sambaReads.smbConf, "[global]\n   workgroup = W\n");
  sources.sambaReads.includedFiles = {folder_.File("smbinfo.conf")};
  const syslib::ServiceManager manager(paths);

  Json::Value status = ApplianceStatus(sources);
  ASSERT_EQ(status["services"].size(), 3u);
  for (const Json::Value& service : status["services"]) {
    EXPECT_FALSE(service["running"].asBool()) << dispatch::CompactJson(service);
    EXPECT_TRUE(service["pid"].isNull()) << dispatch::CompactJson(service);
    EXPECT_TRUE(service["since"].isNull()) << dispatch::CompactJson(service);
  }
  EXPECT_FALSE(status["clients"]["known"].asBool());
  EXPECT_EQ(status["clients"]["reason"], "the file service (smbd) is not running");
  EXPECT_EQ(status["samba_reads"]["all_files"], Json::Value(false)) << dispatch::CompactJson(status);

  ASSERT_EQ(manager.Run(syslib::ServiceAction::kStart, "samba"), 0);
  ASSERT_EQ(manager.Run(syslib::ServiceAction::kStart, "nmbd"), 0);
  // Until smbd made its databases, smbstatus is not asked (it would make them).
  status = ApplianceStatus(sources);
  EXPECT_EQ(status["clients"]["reason"],
            "smbd has not made its session databases (" + run + "/smbXsrv_session_global.tdb)");
  for (const char* name : {"smbXsrv_session_global.tdb", "smbXsrv_tcon_global.tdb", "names.tdb"}) {
    WriteText(run + "/" + name, "");
  }
  status = ApplianceStatus(sources);
  const Json::Value& samba = status["services"][0];
  EXPECT_EQ(samba["name"], "samba");
  EXPECT_TRUE(samba["enabled"].asBool());
  EXPECT_TRUE(samba["running"].asBool());
  EXPECT_EQ(samba["pid"].asInt(), std::atoi(FileText(run + "/samba.pid").c_str()));
  EXPECT_EQ(samba["since"].asString().size(), std::string("2026-12-24T21:10:26Z").size());
  EXPECT_TRUE(status["services"][1]["running"].asBool());
  EXPECT_FALSE(status["services"][2]["running"].asBool());  // winbindd was not started
  EXPECT_TRUE(status["clients"]["known"].asBool()) << dispatch::CompactJson(status["clients"]);
  EXPECT_EQ(status["clients"]["session_count"].asInt(), 2);
  // The reply's line, the clients written from their records, is the same.
  const StatusParts parts = ApplianceStatusParts(sources);
  EXPECT_EQ(StatusJson(parts.others, parts.clients), dispatch::CompactJson(status));

  ASSERT_EQ(manager.Run(syslib::ServiceAction::kStop, "samba"), 0);
  ASSERT_EQ(manager.Run(syslib::ServiceAction::kStop, "nmbd"), 0);
  status = ApplianceStatus(sources);
  EXPECT_FALSE(status["services"][0]["running"].asBool());
  EXPECT_FALSE(status["services"][0]["enabled"].asBool());
  EXPECT_FALSE(status["clients"]["known"].asBool());
}

}  // namespace
}  // namespace zevo::status
