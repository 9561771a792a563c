// The service manager on temporary folders, with the placeholder daemon as
// the services' program. Every process a test starts carries the test's
// folder in its command line, and TearDown kills whatever is left of them.
#include "tests/syslib/service_test_fixture.h"

namespace zevo::syslib {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using zevo::test::FileText;
using zevo::test::WriteText;

TEST_F(ServicesTest, StartRunsTheDaemonOnceAndStopEndsIt) {
  WriteControl(PlaceholderControl());
  EXPECT_FALSE(Enabled());

  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  const pid_t pid = Pid();
  EXPECT_TRUE(IsAlive(pid));
  EXPECT_TRUE(Enabled());
  ASSERT_EQ(Run(ServiceAction::kStart), 0);  // already running
  EXPECT_EQ(Pid(), pid);
  EXPECT_EQ(TreeProcesses().size(), 1u);

  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_FALSE(IsAlive(pid));
  EXPECT_EQ(Journal(), "stop\n");
  EXPECT_FALSE(fs::exists(PidFile()));
  EXPECT_FALSE(Enabled());
  EXPECT_EQ(Run(ServiceAction::kStop), 0);  // not running: still fine

  const std::vector<LogLine> log = Log();
  const char* expected[] = {"start", "start", "stop", "stop"};
  ASSERT_EQ(log.size(), 4u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_TRUE(IsUtcTime(log[i].time)) << log[i].time;
    EXPECT_EQ(log[i].action, expected[i]);
    EXPECT_EQ(log[i].name, "svc");
    EXPECT_EQ(log[i].outcome, "ok");
    EXPECT_EQ(log[i].reason, "");
  }
}

// A look at a service tells whether it is enabled and runs, and names its
// main process and that process's start, without acting on it.
TEST_F(ServicesTest, InspectSeesTheStateWithoutActing) {
  WriteControl(PlaceholderControl("--helpers 1"));
  ServiceInfo info;
  ASSERT_EQ(ServiceManager(paths_, kTimeouts).Inspect("svc", &info), 0);
  EXPECT_FALSE(info.enabled);
  EXPECT_FALSE(info.running);
  EXPECT_EQ(info.mainPid, 0);

  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(ServiceManager(paths_, kTimeouts).Inspect("svc", &info), 0);
  EXPECT_TRUE(info.enabled);
  EXPECT_TRUE(info.running);
  EXPECT_EQ(info.mainPid, Pid());
  EXPECT_GT(info.mainStartTicks, 0u);
  EXPECT_EQ(Log().size(), 1u);  // the look left no line

  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  ASSERT_EQ(ServiceManager(paths_, kTimeouts).Inspect("svc", &info), 0);
  EXPECT_FALSE(info.running);
  EXPECT_EQ(info.mainPid, 0);

  EXPECT_EQ(ServiceManager(paths_, kTimeouts).Inspect("none", &info), -1);
  EXPECT_EQ(ServiceManager(paths_, kTimeouts).Inspect("../svc", &info), -1);
}

TEST_F(ServicesTest, RestartRunsANewDaemon) {
  WriteControl(PlaceholderControl());
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  const pid_t first = Pid();

  ASSERT_EQ(Run(ServiceAction::kRestart), 0);
  EXPECT_NE(Pid(), first);
  EXPECT_FALSE(IsAlive(first));
  EXPECT_TRUE(IsAlive(Pid()));
  EXPECT_EQ(Journal(), "stop\n");

  // A restart of a stopped service starts it and marks it enabled.
  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  ASSERT_EQ(Run(ServiceAction::kRestart), 0);
  EXPECT_TRUE(IsAlive(Pid()));
  EXPECT_TRUE(Enabled());
  EXPECT_EQ(Log().back().action, "restart");
}

TEST_F(ServicesTest, ReloadReachesTheDaemon) {
  WriteControl(PlaceholderControl("--helpers 2"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  EXPECT_TRUE(Eventually([this] { return Journal() == "reload\n"; })) << Journal();
  EXPECT_EQ(TreeProcesses().size(), 3u);  // the helpers ignore it
}

// Once started, a service's actions find its processes from the members it
// recorded and their children, not by reading every process; only the
// final "none left" of a stop is confirmed by reading them all. A stranger
// named in the record is never taken for a member.
TEST_F(ServicesTest, ActionsOnARunningServiceReadOnlyItsOwnProcesses) {
  WriteControl(PlaceholderControl("--helpers 2"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  const unsigned long scans = zevo::syslib::ProcessScanCount();
  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  EXPECT_TRUE(Eventually([this] { return Journal() == "reload\n"; })) << Journal();
  ASSERT_EQ(Run(ServiceAction::kPause), 0);
  ASSERT_EQ(Run(ServiceAction::kResume), 0);
  EXPECT_EQ(zevo::syslib::ProcessScanCount(), scans);

  // A stranger named in the record is no member: a SIGHUP would end it.
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  zevo::syslib::ProcessStat strangerStat;
  ASSERT_TRUE(Eventually([&] {
    return zevo::syslib::ReadProcessStat(stranger, &strangerStat) &&
           FileText("/proc/" + std::to_string(stranger) + "/cmdline").rfind("sleep", 0) == 0;
  }));
  const std::string record = paths_.stateDir + "/svc.members";
  WriteText(record, FileText(record) + zevo::syslib::FormatProcessId(strangerStat.id));
  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_TRUE(TreeProcesses().empty());
  int status = 0;
  EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the stranger was signalled";
  (void)kill(stranger, SIGKILL);
  ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
  EXPECT_FALSE(std::filesystem::exists(record));
}

// Pause, resume and stop act on every process of the service; a daemon that
// overwrote its environment once running (as a process title does, here at
// the reload) and its children are still found through the recorded main
// process.
TEST_F(ServicesTest, PauseResumeAndStopReachEveryProcess) {
  for (const char* options : {"--helpers 2", "--helpers 2 --wipe-environment"}) {
    SCOPED_TRACE(options);
    WriteControl(PlaceholderControl(options));
    ASSERT_EQ(Run(ServiceAction::kStart), 0);
    const std::vector<pid_t> processes = TreeProcesses();
    ASSERT_EQ(processes.size(), 3u);
    ASSERT_EQ(Run(ServiceAction::kReload), 0);
    EXPECT_TRUE(Eventually([this] { return Journal() == "reload\n"; })) << Journal();

    ASSERT_EQ(Run(ServiceAction::kPause), 0);
    for (pid_t pid : processes) EXPECT_EQ(ProcessState(pid), 'T') << pid;
    ASSERT_EQ(Run(ServiceAction::kResume), 0);
    for (pid_t pid : processes) {
      EXPECT_TRUE(Eventually([pid] { return ProcessState(pid) != 'T'; })) << pid;
    }

    ASSERT_EQ(Run(ServiceAction::kStop), 0);
    EXPECT_TRUE(TreeProcesses().empty());
    EXPECT_EQ(Journal(), "reload\nstop\n");
    fs::remove(JournalFile());
  }
}

TEST_F(ServicesTest, StopOfAPausedServiceEndsItGracefully) {
  WriteControl(PlaceholderControl("--helpers 1"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(Run(ServiceAction::kPause), 0);
  ASSERT_EQ(ProcessState(Pid()), 'T');

  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_TRUE(TreeProcesses().empty());
  EXPECT_EQ(Journal(), "stop\n");  // SIGTERM handled, not SIGKILL
}

// Helpers that outlive a crashed main process (as samba-dcerpcd outlives
// smbd) must not make the service look started.
TEST_F(ServicesTest, StartClearsHelpersLeftByADeadMainProcess) {
  WriteControl(PlaceholderControl("--helpers 1"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  const pid_t crashed = Pid();
  ASSERT_EQ(kill(crashed, SIGKILL), 0);
  ASSERT_TRUE(Eventually([crashed] { return !IsAlive(crashed); }));
  const std::vector<pid_t> helpers = TreeProcesses();
  ASSERT_EQ(helpers.size(), 1u);

  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  EXPECT_FALSE(IsAlive(helpers[0]));
  EXPECT_NE(Pid(), crashed);
  EXPECT_TRUE(IsAlive(Pid()));
}

// A daemon that died while its service stays enabled (killed between a
// restart's stop and its start) is started by the next reload, as a
// supervisor would; a stopped service stays stopped, and an enabled one
// that was never started stays so.
TEST_F(ServicesTest, AReloadStartsAnEnabledServiceWithoutADaemonAndNoOther) {
  WriteControl(PlaceholderControl());
  fs::create_directories(paths_.stateDir);
  ASSERT_TRUE(WriteEnabledState(paths_.stateDir + "/svc", true));
  EXPECT_EQ(Run(ServiceAction::kReload), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrNotRunning);
  EXPECT_TRUE(TreeProcesses().empty());
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  const pid_t died = Pid();
  ASSERT_EQ(kill(died, SIGKILL), 0);
  ASSERT_TRUE(Eventually([this] { return TreeProcesses().empty(); }));

  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  EXPECT_NE(Pid(), died);
  EXPECT_TRUE(IsAlive(Pid()));
  EXPECT_TRUE(Enabled());
  const LogLine line = Log().back();
  EXPECT_EQ(line.action, "reload");
  EXPECT_EQ(line.outcome, "ok");
  EXPECT_EQ(line.reason, "enabled but not running: started instead");

  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_EQ(Run(ServiceAction::kReload), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrNotRunning);
  EXPECT_TRUE(TreeProcesses().empty());
  EXPECT_FALSE(Enabled());
  EXPECT_EQ(Log().back().outcome, "failed");
}

// A pid file left behind may name any process; only the service's own are
// ever signalled (here a SIGHUP would end the test itself).
TEST_F(ServicesTest, AStalePidFileIsNeverTrusted) {
  WriteControl(PlaceholderControl());
  WriteText(PidFile(), std::to_string(getpid()) + "\n");
  EXPECT_EQ(Run(ServiceAction::kReload), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrNotRunning);
  EXPECT_EQ(Run(ServiceAction::kPause), -1);
  EXPECT_EQ(Run(ServiceAction::kStop), 0);

  WriteText(PidFile(), std::to_string(getpid()) + "\n");
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  EXPECT_NE(Pid(), getpid());
  EXPECT_TRUE(IsAlive(Pid()));
}

TEST_F(ServicesTest, ServicesOfDifferentTreesNeverMix) {
  const ServicePaths other{root_ + "/control-b", root_ + "/state-b", root_ + "/log/b.log",
                           root_ + "/run"};
  fs::create_directories(other.controlDir);
  WriteControl(PlaceholderControl(), "svc");
  WriteControl(PlaceholderControl("", "b"), "svc", other.controlDir);
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(ServiceManager(other, kTimeouts).Run(ServiceAction::kStart, "svc"), 0);

  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_FALSE(IsAlive(Pid()));
  EXPECT_TRUE(IsAlive(Pid("b")));
  ASSERT_EQ(ServiceManager(other, kTimeouts).Run(ServiceAction::kStop, "svc"), 0);
  EXPECT_TRUE(TreeProcesses().empty());
}

TEST_F(ServicesTest, ConcurrentStartsRunOneDaemon) {
  WriteControl(PlaceholderControl());
  std::vector<std::thread> threads;
  std::vector<int> results(4, 1);
  for (int& result : results) {
    threads.emplace_back([this, &result] { result = Run(ServiceAction::kStart); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int result : results) EXPECT_EQ(result, 0);
  EXPECT_EQ(TreeProcesses().size(), 1u);
  EXPECT_EQ(Log().size(), 4u);
}

// A control file is read only when it is a regular file: a FIFO would hang
// the action with the service's lock held.
TEST_F(ServicesTest, ControlFileMustBeARegularFile) {
  ASSERT_EQ(mkfifo((paths_.controlDir + "/svc.cfg").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((paths_.controlDir + "/dir.cfg").c_str(), 0755), 0);
  for (const char* name : {"svc", "dir"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run(ServiceAction::kStart, name), -1);
    EXPECT_EQ(VLIBCErrGet(), kErrNotRegular);
    EXPECT_EQ(Log().back().reason, "control file is not a regular file");
  }
}

// The pid file is removed at every start and stop, so it must lie under the
// run folder or the state folder, by its name and by where its folder
// really is; elsewhere every action is refused and the file stays.
TEST_F(ServicesTest, PidFileOutsideTheRunAndStateFoldersIsRefused) {
  fs::create_directories(root_ + "/outside");
  const std::string kept = root_ + "/outside/keep.pid";
  ASSERT_EQ(symlink((root_ + "/outside").c_str(), (root_ + "/run/link").c_str()), 0);
  for (const std::string& pidFile :
       {kept, root_ + "/run/../outside/keep.pid", root_ + "/run/link/keep.pid",
        root_ + "/run//keep.pid", root_ + "/runaway/keep.pid"}) {
    SCOPED_TRACE(pidFile);
    WriteText(kept, "precious\n");
    WriteControl("program = " + kDaemon + "\narguments = --pidfile " + pidFile +
                 "\npidfile = " + pidFile + "\n");
    for (ServiceAction action : {ServiceAction::kStart, ServiceAction::kStop}) {
      EXPECT_EQ(Run(action), -1);
      EXPECT_EQ(VLIBCErrGet(), kErrService);
      EXPECT_NE(Log().back().reason.find("does not lie in"), std::string::npos)
          << Log().back().reason;
    }
    EXPECT_EQ(FileText(kept), "precious\n");
    EXPECT_TRUE(TreeProcesses().empty());
  }
  // The state folder is a place of its own for pid files.
  const std::string inState = paths_.stateDir + "/svc.pid";
  WriteControl("program = " + kDaemon + "\narguments = --pidfile " + inState +
               "\npidfile = " + inState + "\n");
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(Run(ServiceAction::kStop), 0);
}

// A pid file naming a process that is no member of the service (not tagged,
// not a descendant of a member) fails the start: a stop would otherwise
// signal that stranger as the service's daemon.
TEST_F(ServicesTest, APidFileNamingAStrangerFailsTheStart) {
  const std::string idle = root_ + "/idle.sh";
  const std::string program = root_ + "/stranger.sh";
  WriteText(idle, "while :; do sleep 1; done\n");
  WriteText(program, "#!/bin/sh\n"
                     "env -u ZEVO_SERVICE /bin/sh " + idle + " </dev/null >/dev/null 2>&1 &\n"
                     "echo $! > " + PidFile() + "\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  WriteControl("program = " + program + "\npidfile = " + PidFile() + "\n");

  EXPECT_EQ(Run(ServiceAction::kStart), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrService);
  EXPECT_NE(Log().back().reason.find("not of the service"), std::string::npos)
      << Log().back().reason;
  EXPECT_FALSE(Enabled());
  const std::vector<pid_t> stranger = TreeProcesses();
  ASSERT_EQ(stranger.size(), 1u);
  EXPECT_TRUE(IsAlive(stranger[0]));
  EXPECT_EQ(Run(ServiceAction::kStop), 0);
  EXPECT_TRUE(IsAlive(stranger[0])) << "a stop signalled the stranger";
}

// The state and lock files are never reached through a link: the lock
// would be created, and the state read, wherever the link points.
TEST_F(ServicesTest, StateAndLockFilesAreNeverReachedThroughALink) {
  WriteControl(PlaceholderControl());
  fs::create_directories(paths_.stateDir);
  fs::create_directories(root_ + "/outside");
  const std::string elsewhere = root_ + "/outside/file";
  ASSERT_EQ(symlink(elsewhere.c_str(), (paths_.stateDir + "/svc.lock").c_str()), 0);
  EXPECT_EQ(Run(ServiceAction::kStart), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrLocked);
  EXPECT_NE(Log().back().reason.find("a symbolic link"), std::string::npos) << Log().back().reason;
  EXPECT_FALSE(fs::exists(elsewhere)) << "the lock was created through the link";
  EXPECT_TRUE(TreeProcesses().empty());

  fs::remove(paths_.stateDir + "/svc.lock");
  WriteText(elsewhere, "enabled\n");
  ASSERT_EQ(symlink(elsewhere.c_str(), (paths_.stateDir + "/svc").c_str()), 0);
  EXPECT_FALSE(Enabled());
  EXPECT_EQ(VLIBCErrGet(), kErrIo);
}

struct FailureCase {
  const char* title;
  const char* control;  // @DAEMON@, @RUN@ are filled in; null: no control file
  ServiceAction action;
  int code;
  const char* reason;  // part of the log line's reason
};

const FailureCase kFailureCases[] = {
    {"no control file", nullptr, ServiceAction::kStart, kErrNotFound, "no control file"},
    {"no control file", nullptr, ServiceAction::kStop, kErrNotFound, "no control file"},
    {"no control file", nullptr, ServiceAction::kRestart, kErrNotFound, "no control file"},
    {"no control file", nullptr, ServiceAction::kReload, kErrNotFound, "no control file"},
    {"no control file", nullptr, ServiceAction::kPause, kErrNotFound, "no control file"},
    {"no control file", nullptr, ServiceAction::kResume, kErrNotFound, "no control file"},
    {"bad control file", "program = sbin/daemon\npidfile = @RUN@/svc.pid\n", ServiceAction::kStart,
     kErrService, "line 1: program is not an absolute path"},
    {"program missing", "program = @RUN@/no-such-daemon\npidfile = @RUN@/svc.pid\n",
     ServiceAction::kStart, kErrService, "No such file or directory"},
    {"program fails",
     "program = @DAEMON@\n"
     "arguments = --fail-start --pidfile @RUN@/svc.pid\n"
     "pidfile = @RUN@/svc.pid\n",
     ServiceAction::kRestart, kErrService, "program exited with status 1"},
    {"pid file never written",
     "program = @DAEMON@\narguments = --pidfile @RUN@/elsewhere.pid\npidfile = @RUN@/svc.pid\n",
     ServiceAction::kStart, kErrService, "no new daemon in pid file"},
    {"never answers",
     "program = @DAEMON@\n"
     "arguments = --pidfile @RUN@/svc.pid --helpers 1\n"
     "pidfile = @RUN@/svc.pid\n"
     "ready = /bin/false\n",
     ServiceAction::kStart, kErrService, "no answer within"},
    {"ready command missing",
     "program = @DAEMON@\narguments = --pidfile @RUN@/svc.pid\npidfile = @RUN@/svc.pid\n"
     "ready = @RUN@/no-such-check\n",
     ServiceAction::kStart, kErrService, "ready command: cannot run"},
    {"reload when not running", "program = @DAEMON@\npidfile = @RUN@/svc.pid\n",
     ServiceAction::kReload, kErrNotRunning, "not running"},
    {"pause when not running", "program = @DAEMON@\npidfile = @RUN@/svc.pid\n",
     ServiceAction::kPause, kErrNotRunning, "not running"},
    {"resume when not running", "program = @DAEMON@\npidfile = @RUN@/svc.pid\n",
     ServiceAction::kResume, kErrNotRunning, "not running"},
};

std::string Fill(std::string text, const std::string& run) {
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"@DAEMON@", kDaemon}, {"@RUN@", run}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// Each failure returns -1, records its code, logs "failed" with a reason and
// leaves nothing running and the service disabled.
TEST_F(ServicesTest, FailuresAreReportedAndLeaveNothingRunning) {
  static const char* const kWords[] = {"start", "stop", "restart", "reload", "pause", "resume"};
  for (const FailureCase& failure : kFailureCases) {
    SCOPED_TRACE(std::string(failure.title) + ", " + kWords[static_cast<int>(failure.action)]);
    fs::remove(paths_.controlDir + "/svc.cfg");
    if (failure.control != nullptr) WriteControl(Fill(failure.control, root_ + "/run"));

    EXPECT_EQ(Run(failure.action), -1);
    EXPECT_EQ(VLIBCErrGet(), failure.code);
    const LogLine last = Log().back();
    EXPECT_EQ(last.action, kWords[static_cast<int>(failure.action)]);
    EXPECT_EQ(last.outcome, "failed");
    EXPECT_NE(last.reason.find(failure.reason), std::string::npos) << last.reason;
    EXPECT_TRUE(TreeProcesses().empty());
    EXPECT_FALSE(Enabled());
  }
}

TEST_F(ServicesTest, BadNamesAreRefusedAndNotLogged) {
  const std::string tooLong(65, 'a');
  for (const char* name : {static_cast<const char*>(nullptr), "", "a/b", "..", "a.cfg", "a b",
                           "a\tb", tooLong.c_str()}) {
    SCOPED_TRACE(name == nullptr ? "(null)" : name);
    for (ServiceAction action : kAllActions) {
      EXPECT_EQ(Run(action, name), -1);
      EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
    }
    EXPECT_FALSE(Enabled(name));
  }
  EXPECT_FALSE(fs::exists(paths_.logFile));
  EXPECT_EQ(Run(ServiceAction::kStart, std::string(64, 'a').c_str()), -1);  // long enough
  EXPECT_EQ(VLIBCErrGet(), kErrNotFound);
}

// The public functions ask the fault hook first; an injected fault returns
// the failure value before anything is touched.
TEST(ServiceFunctions, InjectedFaultsFailBeforeAnyWork) {
  ZevoFaultClear();
  const char* functions[] = {"VLIBServiceStart",    "VLIBServiceStop",  "VLIBServiceRestart",
                             "VLIBServiceReload",   "VLIBServicePause", "VLIBServiceResume",
                             "VLIBServiceIsEnabled"};
  for (const char* function : functions) ZevoFaultInject(function, "samba", -1, kErrService);
  EXPECT_EQ(VLIBServiceStart("samba", 0), -1);
  EXPECT_EQ(VLIBServiceStop("samba", 0), -1);
  EXPECT_EQ(VLIBServiceRestart("samba"), -1);
  EXPECT_EQ(VLIBServiceReload("samba"), -1);
  EXPECT_EQ(VLIBServicePause("samba"), -1);
  EXPECT_EQ(VLIBServiceResume("samba"), -1);
  EXPECT_EQ(VLIBServiceIsEnabled("samba"), 0);
  EXPECT_EQ(VLIBCErrGet(), kErrService);
  for (const char* function : functions) EXPECT_EQ(ZevoFaultCallCount(function), 1) << function;
  ZevoFaultClear();

  // Reserved flags are refused before the fixed paths are touched.
  EXPECT_EQ(VLIBServiceStart("samba", 1), -1);
  EXPECT_EQ(VLIBCErrGet(), kErrInvalid);
  EXPECT_EQ(VLIBServiceStop("samba", 2), -1);
}

TEST(ServiceControlFile, AcceptsTheDocumentedForm) {
  ServiceControl control;
  std::string error;
  ASSERT_TRUE(ParseServiceControl(
      "# Service \"samba\": the SMB file server.\n"
      "\n"
      "  program = /usr/sbin/smbd\n"
      "arguments =\t--daemon   --configfile=/etc/samba/smb.conf\r\n"
      "pidfile=/run/samba/smbd.pid\n"
      "ready = /usr/bin/smbcontrol smbd ping      # optional: succeeds once it answers\n",
      &control, &error))
      << error;
  EXPECT_EQ(control.program, "/usr/sbin/smbd");
  EXPECT_EQ(control.arguments,
            (std::vector<std::string>{"--daemon", "--configfile=/etc/samba/smb.conf"}));
  EXPECT_EQ(control.pidFile, "/run/samba/smbd.pid");
  EXPECT_EQ(control.ready, (std::vector<std::string>{"/usr/bin/smbcontrol", "smbd", "ping"}));

  ASSERT_TRUE(ParseServiceControl("program = /a\npidfile = /b\nready =\n", &control, &error))
      << error;
  EXPECT_TRUE(control.arguments.empty());
  EXPECT_TRUE(control.ready.empty());
}

TEST(ServiceControlFile, RefusesWhatItCannotRun) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"pidfile = /run/x.pid\n", "no \"program\" key"},
      {"program = /bin/x\n", "no \"pidfile\" key"},
      {"program = bin/x\npidfile = /run/x.pid\n", "line 1: program is not an absolute path"},
      {"program = /bin/x --daemon\npidfile = /run/x.pid\n",
       "line 1: program is not an absolute path"},
      {"program = /bin/x\npidfile = x.pid\n", "line 2: pidfile is not an absolute path"},
      {"program = /bin/x\npidfile = /x\nready = smbcontrol ping\n",
       "line 3: ready command is not an absolute path"},
      {"program = /bin/x\nprogram = /bin/y\npidfile = /x\n", "line 2: \"program\" given twice"},
      {"program = /bin/x\npidfile = /x\nuser = root\n", "line 3: unknown key \"user\""},
      {"program /bin/x\n", "line 1: no '=' after the key"},
      {std::string("program = /bin/x\0\npidfile = /x\n", 31), "control file holds a NUL byte"},
  };
  for (const auto& refused : cases) {
    ServiceControl control;
    std::string error;
    EXPECT_FALSE(ParseServiceControl(refused.text, &control, &error)) << refused.text;
    EXPECT_EQ(error, refused.error) << refused.text;
  }
}

// A control file rewritten between loads, even to bytes of the same size, is
// read and judged anew each time: what a load reports is always the file's
// present text.
TEST_F(ServicesTest, AControlFileRewrittenBetweenLoadsIsJudgedByItsNewText) {
  const std::string path = paths_.controlDir + "/svc.cfg";
  const std::string texts[] = {
      "program = /bin/aa\npidfile = /x\n",
      "program = /bin/aa\npidfile = /x\n",  // the same bytes again
      "program = /bin/bb\npidfile = /x\n",
      "program = /bin/aa\npidfil = /xy\n",
      "unit = smbd.service\n",
      "program = /bin/aa\npidfile = /x\n",
  };
  for (const std::string& text : texts) {
    WriteControl(text);
    ServiceControl expected;
    std::string expectedError;
    const bool parses = ParseServiceControl(text, &expected, &expectedError);
    ServiceControl control;
    std::string error;
    EXPECT_EQ(LoadServiceControl(path, &control, &error),
              parses ? ControlLoad::kLoaded : ControlLoad::kInvalid)
        << text;
    EXPECT_EQ(control.program, expected.program) << text;
    EXPECT_EQ(control.unit, expected.unit) << text;
    if (!parses) {
      EXPECT_EQ(error, "bad control file, " + expectedError) << text;
    }
  }
}

// The control files shipped with the sample tree run Samba's daemons.
TEST(ServiceControlFile, ShippedControlFilesLoad) {
  for (const char* name : {"samba", "nmbd", "winbindd"}) {
    ServiceControl control;
    std::string error;
    const std::string path =
        std::string(ZEVO_SAMPLE_TREE) + "/usr/zevo/etc/zevoservice.d/" + name + ".cfg";
    ASSERT_EQ(LoadServiceControl(path, &control, &error), ControlLoad::kLoaded)
        << path << ": " << error;
    EXPECT_EQ(control.pidFile.rfind("/run/samba/", 0), 0u) << name;
    EXPECT_FALSE(control.ready.empty()) << name;
  }
}

}  // namespace
}  // namespace zevo::syslib
