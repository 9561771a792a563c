// No action left half done by a kill: a call killed at the points that
// matter (a real SIGKILL of a child process that runs the action), then the
// next action or the server's start (RecoverAll) finishes or undoes it.
#include "syslib/services/service_recovery.h"

#include <cstring>
#include <optional>

#include "syslib/services/service_intent.h"
#include "syslib/services/service_state.h"
#include "tests/syslib/service_test_fixture.h"

namespace zevo::syslib {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

const char* gKillPoint = nullptr;

void KillAtPoint(const char* point) {
  if (gKillPoint != nullptr && std::strcmp(point, gKillPoint) == 0) raise(SIGKILL);
}

class ServiceRecoveryTest : public ServicesTest {
 protected:
  ServiceManager Manager() const { return ServiceManager(paths_, kTimeouts); }

  // Runs `body` in a child process that is then killed (by itself, at its
  // end, or at the checkpoint `point` of the action inside it). True when
  // the child died of SIGKILL.
  template <typename Body>
  bool KilledCall(Body body, const char* point = nullptr) const {
    const pid_t child = fork();
    if (child == 0) {
      gKillPoint = point;
      SetServiceCheckpoint(KillAtPoint);
      body();
      if (point == nullptr) raise(SIGKILL);
      _exit(0);  // the point was never reached
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
  }

  ServiceInfo Look() const {
    ServiceInfo info;
    EXPECT_EQ(Manager().Inspect("svc", &info), 0);
    return info;
  }

  bool DaemonStopped() const {
    for (pid_t pid : TreeProcesses()) {
      if (ProcessState(pid) != 'T') return false;
    }
    return true;
  }
};

// A clean_cache killed after its pause left smbd stopped for good, status
// said it ran, and reloads did nothing.
TEST_F(ServiceRecoveryTest, APauseWhoseCallerDiedIsResumedByTheNextActionOrTheServersStart) {
  WriteControl(PlaceholderControl("--helpers 1"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);

  ASSERT_TRUE(KilledCall([this] { ASSERT_EQ(Run(ServiceAction::kPause), 0); }));
  ASSERT_TRUE(DaemonStopped());
  ServiceInfo info = Look();
  EXPECT_TRUE(info.paused);
  EXPECT_EQ(info.pending, "pause");

  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  EXPECT_TRUE(Eventually([this] { return Journal() == "reload\n"; })) << Journal();
  EXPECT_FALSE(DaemonStopped());
  EXPECT_FALSE(Look().paused);
  const std::vector<LogLine> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].action, "resume");
  EXPECT_EQ(log[2].outcome, "ok");
  EXPECT_EQ(log[2].reason.rfind("finishing the pause of a killed call (process ", 0), 0u)
      << log[2].reason;
  EXPECT_EQ(log[3].action, "reload");

  // The same left for the server's start.
  ASSERT_TRUE(KilledCall([this] { ASSERT_EQ(Run(ServiceAction::kPause), 0); }));
  ASSERT_TRUE(DaemonStopped());
  EXPECT_EQ(Manager().RecoverAll(), 1);
  EXPECT_TRUE(Eventually([this] { return !DaemonStopped(); }));
  EXPECT_EQ(Manager().RecoverAll(), 0);
  EXPECT_EQ(Look().pending, "");
}

// A clean_cache killed while both daemons were paused: nothing but the
// server's start or an action on that same service resumed either, so a
// stop of one left the other frozen. Now any action resumes every dead
// pause, and so does a look before each call (HealDeadPauses), passing
// over a service whose lock an action holds.
TEST_F(ServiceRecoveryTest, EveryActionAndEveryCallResumeEveryDeadPause) {
  WriteControl(PlaceholderControl("", "svc"), "svc");
  WriteControl(PlaceholderControl("", "other"), "other");
  ASSERT_EQ(Run(ServiceAction::kStart, "svc"), 0);
  ASSERT_EQ(Run(ServiceAction::kStart, "other"), 0);
  const auto paused = [this](const char* name) { return ProcessState(Pid(name)) == 'T'; };
  const auto pauseBoth = [this] {
    ASSERT_EQ(Run(ServiceAction::kPause, "svc"), 0);
    ASSERT_EQ(Run(ServiceAction::kPause, "other"), 0);
  };

  ASSERT_TRUE(KilledCall(pauseBoth));
  ASSERT_TRUE(paused("svc") && paused("other"));
  ASSERT_EQ(Run(ServiceAction::kStop, "svc"), 0);
  EXPECT_TRUE(Eventually([&] { return !paused("other"); })) << "a stop of svc left other frozen";
  ServiceInfo info;
  ASSERT_EQ(Manager().Inspect("other", &info), 0);
  EXPECT_FALSE(info.paused);
  EXPECT_EQ(info.pending, "");

  ASSERT_EQ(Run(ServiceAction::kStart, "svc"), 0);
  ASSERT_TRUE(KilledCall(pauseBoth));
  {
    ServiceLock busy;  // an action on "other" under way: it heals that one itself
    ASSERT_EQ(busy.Acquire(paths_.stateDir + "/other.lock"), 0);
    EXPECT_EQ(Manager().HealDeadPauses(), 1);
    EXPECT_FALSE(paused("svc"));
    EXPECT_TRUE(paused("other"));
  }
  EXPECT_EQ(Manager().HealDeadPauses(), 1);
  EXPECT_TRUE(Eventually([&] { return !paused("other"); }));
  EXPECT_EQ(Manager().HealDeadPauses(), 0);

  // A live caller's pause holds.
  ASSERT_EQ(Run(ServiceAction::kPause, "svc"), 0);
  EXPECT_EQ(Manager().HealDeadPauses(), 0);
  EXPECT_TRUE(paused("svc"));
  ASSERT_EQ(Run(ServiceAction::kResume, "svc"), 0);
}

// A restart that failed after a set had written its files left the daemon
// on the old settings, and the same set again changed nothing and asked for
// nothing. Now the failed action is owed until one that covers it succeeds,
// and FinishOwedActions (before each call that changes the appliance) does
// it again; a reload refused as needless is owed by no one.
TEST_F(ServiceRecoveryTest, AFailedRestartIsOwedUntilDone) {
  WriteControl(PlaceholderControl("--helpers 1"));
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  WriteControl(PlaceholderControl("--fail-start"));
  ASSERT_EQ(Run(ServiceAction::kRestart), -1);
  EXPECT_EQ(Look().pending, "restart");
  EXPECT_EQ(Manager().FinishOwedActions(), 0) << "it fails again, and stays owed";
  EXPECT_EQ(Look().pending, "restart");
  ASSERT_EQ(Run(ServiceAction::kReload), -1) << "a failed reload leaves the restart owed";
  EXPECT_EQ(Look().pending, "restart");

  WriteControl(PlaceholderControl());
  EXPECT_EQ(Manager().FinishOwedActions(), 1);
  EXPECT_TRUE(Look().running);
  EXPECT_EQ(Look().pending, "");
  EXPECT_EQ(Manager().FinishOwedActions(), 0);
  const std::vector<LogLine> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().action, "restart");
  EXPECT_EQ(log.back().outcome, "ok");
  EXPECT_EQ(log.back().reason.rfind("the restart an earlier call could not do", 0), 0u)
      << log.back().reason;

  // A restart of its own pays the debt, and a reload of a stopped service
  // is refused, not owed.
  WriteControl(PlaceholderControl("--fail-start"));
  ASSERT_EQ(Run(ServiceAction::kRestart), -1);
  WriteControl(PlaceholderControl());
  ASSERT_EQ(Run(ServiceAction::kRestart), 0);
  EXPECT_EQ(Look().pending, "");
  ASSERT_EQ(Run(ServiceAction::kStop), 0);
  ASSERT_EQ(Run(ServiceAction::kReload), -1);
  EXPECT_EQ(Look().pending, "");
}

// A pause whose caller still runs (its clean_cache is removing the caches)
// holds whatever other actions come meanwhile, until that caller resumes.
TEST_F(ServiceRecoveryTest, APauseOfALiveCallerHolds) {
  WriteControl(PlaceholderControl());
  ASSERT_EQ(Run(ServiceAction::kStart), 0);
  ASSERT_EQ(Run(ServiceAction::kPause), 0);
  ASSERT_EQ(Run(ServiceAction::kReload), 0);
  EXPECT_EQ(Manager().RecoverAll(), 0);
  EXPECT_TRUE(DaemonStopped());
  EXPECT_TRUE(Look().paused);
  EXPECT_EQ(Look().pending, "") << "a live caller's pause is not left over";
  ASSERT_EQ(Run(ServiceAction::kResume), 0);
  EXPECT_TRUE(Eventually([this] { return !DaemonStopped(); }));
}

// Killed between a restart's stop and its start (a set killed during its
// restart), start (the daemon runs, the service not yet marked enabled) or
// stop (nothing done yet): what comes next finishes it, unless it sets the
// service's state itself.
TEST_F(ServiceRecoveryTest, AKilledStartStopOrRestartIsFinished) {
  const struct {
    const char* name;
    ServiceAction killed;
    const char* point;
    std::optional<ServiceAction> next;  // none: the server's start
    bool running;                       // afterwards
    bool enabled;
  } cases[] = {
      {"restart, then the server starts", ServiceAction::kRestart, "restart-stopped", std::nullopt,
       true, true},
      {"restart, then a reload", ServiceAction::kRestart, "restart-stopped", ServiceAction::kReload,
       true, true},
      {"restart, then a stop", ServiceAction::kRestart, "restart-stopped", ServiceAction::kStop,
       false, false},
      {"start, then the server starts", ServiceAction::kStart, "start-launched", std::nullopt, true,
       true},
      {"start, then a stop", ServiceAction::kStart, "start-launched", ServiceAction::kStop, false,
       false},
      {"stop, then the server starts", ServiceAction::kStop, "acting", std::nullopt, false, false},
      {"stop, then a reload", ServiceAction::kStop, "acting", ServiceAction::kReload, false, false},
  };
  WriteControl(PlaceholderControl("--helpers 1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.killed == ServiceAction::kStart) {
      ASSERT_EQ(Run(ServiceAction::kStop), 0);
    } else {
      ASSERT_EQ(Run(ServiceAction::kStart), 0);
    }
    ASSERT_TRUE(KilledCall([this, &c] { Run(c.killed); }, c.point));
    EXPECT_NE(Look().pending, "");

    if (c.next) {
      (void)Run(*c.next);  // a reload of a stopped, disabled service fails: not running
    } else {
      EXPECT_EQ(Manager().RecoverAll(), 1);
    }
    const ServiceInfo info = Look();
    EXPECT_EQ(info.running, c.running);
    EXPECT_EQ(info.enabled, c.enabled);
    EXPECT_EQ(info.pending, "");
    EXPECT_EQ(TreeProcesses().size(), c.running ? 2u : 0u);
    if (c.running) {
      EXPECT_EQ(info.mainPid, Pid());
    }
  }
}

TEST(ServiceRecoveryPlan, FinishesWhatTheNextActionDoesNotCover) {
  constexpr auto kStart = ServiceAction::kStart;
  constexpr auto kStop = ServiceAction::kStop;
  constexpr auto kRestart = ServiceAction::kRestart;
  constexpr auto kReload = ServiceAction::kReload;
  constexpr auto kPause = ServiceAction::kPause;
  constexpr auto kResume = ServiceAction::kResume;
  const struct {
    const char* pending;
    bool ownerAlive;
    std::optional<ServiceAction> next;
    Recovery plan;
  } cases[] = {
      {"start", false, std::nullopt, Recovery::kStart},
      {"restart", false, kReload, Recovery::kStart},
      {"restart", false, kPause, Recovery::kStart},
      {"restart", false, kStop, Recovery::kDrop},
      {"start", false, kRestart, Recovery::kDrop},
      {"stop", false, std::nullopt, Recovery::kStop},
      {"stop", false, kResume, Recovery::kStop},
      {"stop", false, kStart, Recovery::kDrop},
      {"reload", false, std::nullopt, Recovery::kReload},
      {"reload", false, kReload, Recovery::kDrop},
      {"pause", false, std::nullopt, Recovery::kResume},
      {"pause", false, kStop, Recovery::kResume},
      {"pause", false, kPause, Recovery::kDrop},
      {"pause", false, kResume, Recovery::kDrop},
      {"pause", true, std::nullopt, Recovery::kNone},
      {"pause", true, kRestart, Recovery::kNone},
      {"resume", false, kReload, Recovery::kResume},
      {"bogus", false, kStart, Recovery::kDrop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlanRecovery(c.pending, c.ownerAlive, c.next), c.plan)
        << c.pending << " alive " << c.ownerAlive;
  }
}

TEST(ServiceIntentRecord, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  ServiceIntent intent;
  ASSERT_TRUE(ParseServiceIntent(FormatServiceIntent({"restart", {1234, 5678}}), &intent));
  EXPECT_EQ(intent.action, "restart");
  EXPECT_EQ(intent.owner.pid, 1234);
  EXPECT_EQ(intent.owner.startTime, 5678u);
  for (const char* bad :
       {"", "restart", "restart 12", "explode 1 2\n", "pause -4 2", "pause 1 2 3", "pause x 2"}) {
    EXPECT_FALSE(ParseServiceIntent(bad, &intent)) << bad;
  }
  EXPECT_TRUE(OwnerIsAlive(CurrentProcess()));
  EXPECT_FALSE(OwnerIsAlive({getpid(), CurrentProcess().startTime + 1})) << "a later process";
}

}  // namespace
}  // namespace zevo::syslib
