// The systemd side of the services, as far as it shows without systemd: the
// control file that hands a service to systemd, what each job result means,
// and that without systemd every function fails and says why. Running
// units are the systemd container test's.
#include <syslog.h>

#include "syslib/services/systemd/systemd_job_result.h"
#include "tests/syslib/service_test_fixture.h"
#include "tests/support/syslog_capture.h"

namespace zevo::syslib {
namespace {

using namespace test_fixture;

TEST(ServiceControlFile, AUnitHandsTheServiceToSystemd) {
  ServiceControl control;
  std::string error;
  ASSERT_TRUE(ParseServiceControl("# Debian's smbd.\nunit = smbd.service   # systemd's\n", &control,
                                  &error))
      << error;
  EXPECT_EQ(control.unit, "smbd.service");
  EXPECT_TRUE(control.program.empty());
  ASSERT_TRUE(ParseServiceControl("unit = getty@tty1.service\n", &control, &error)) << error;

  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {"unit = smbd\n", "line 1: unit is not a systemd service unit's name"},
      {"unit = smbd.socket\n", "line 1: unit is not a systemd service unit's name"},
      {"unit = ../smbd.service\n", "line 1: unit is not a systemd service unit's name"},
      {"unit = smbd.service --now\n", "line 1: unit is not a systemd service unit's name"},
      {"unit = .service\n", "line 1: unit is not a systemd service unit's name"},
      {"unit = smbd.service\nprogram = /usr/sbin/smbd\n", "\"unit\" goes with no other key"},
      {"unit = smbd.service\nunit = nmbd.service\n", "line 2: \"unit\" given twice"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(ParseServiceControl(c.text, &control, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The package's control files name Debian's units; the sample tree's keep
// our own process manager (ShippedControlFilesLoad).
TEST(ServiceControlFile, ThePackagesControlFilesNameDebiansUnits) {
  const struct {
    const char* service;
    const char* unit;
  } units[] = {
      {"samba", "smbd.service"}, {"nmbd", "nmbd.service"}, {"winbindd", "winbind.service"}};
  for (const auto& u : units) {
    ServiceControl control;
    std::string error;
    const std::string path = std::string(ZEVO_DIST_CONTROL_DIR) + "/" + u.service + ".cfg";
    ASSERT_EQ(LoadServiceControl(path, &control, &error), ControlLoad::kLoaded) << path << error;
    EXPECT_EQ(control.unit, u.unit);
    const std::string sample =
        std::string(ZEVO_SAMPLE_TREE) + "/usr/zevo/etc/zevoservice.d/" + u.service + ".cfg";
    ASSERT_EQ(LoadServiceControl(sample, &control, &error), ControlLoad::kLoaded) << error;
    EXPECT_EQ(control.unit, "") << sample;
  }
}

TEST(SystemdJobResult, EachResultMeansWhatSystemdSays) {
  const struct {
    const char* result;
    bool ok;
    const char* reason;
  } cases[] = {
      {"done", true, ""},
      {"skipped", true, ""},
      {"failed", false,
       "job of smbd.service failed (result \"failed\"), unit failed/failed (result exit-code)"},
      {"timeout", false,
       "job of smbd.service timed out (result \"timeout\"), unit failed/failed (result exit-code)"},
      {"dependency", false,
       "job of smbd.service failed because a unit it depends on failed (result \"dependency\"), "
       "unit failed/failed (result exit-code)"},
      {"canceled", false,
       "job of smbd.service was canceled before it finished (result \"canceled\"), unit "
       "failed/failed (result exit-code)"},
      {"invalid", false,
       "job of smbd.service does not apply to the unit in its state (result \"invalid\"), unit "
       "failed/failed (result exit-code)"},
      {"strange", false,
       "job of smbd.service ended with the unknown result (result \"strange\"), unit failed/failed "
       "(result exit-code)"},
  };
  for (const auto& c : cases) {
    const JobVerdict verdict =
        JudgeJobResult(c.result, "smbd.service", "failed/failed (result exit-code)");
    EXPECT_EQ(verdict.ok, c.ok) << c.result;
    EXPECT_EQ(verdict.reason, c.reason) << c.result;
  }
  EXPECT_EQ(JudgeJobResult("assert", "nmbd.service", "").reason,
            "job of nmbd.service failed an assertion of the unit (result \"assert\")");
}

// On a machine where systemd does not run (this test's run folder has no
// systemd/system), a service whose control file names a unit fails every
// function with that reason: in the last error, the service log and the
// system log. Nothing of it is started by our own manager instead.
TEST_F(ServicesTest, WithoutSystemdEveryFunctionOfAUnitFailsAndSaysWhy) {
  WriteControl("unit = smbd.service\n");
  const std::string reason = "systemd is not running (no " + root_ + "/run/systemd/system)";
  const char* const words[] = {"start", "stop", "restart", "reload", "pause", "resume"};
  for (std::size_t i = 0; i < std::size(kAllActions); ++i) {
    zevo::test::BeginLogCapture();
    EXPECT_EQ(Run(kAllActions[i]), -1);
    EXPECT_EQ(VLIBCErrGet(), kErrService);
    EXPECT_EQ(LastErrorReason(), reason);
    // The line that the calling call keeps among its own.
    const std::vector<zevo::test::LogLine> logged = zevo::test::TakeLogCapture();
    ASSERT_EQ(logged.size(), 1u) << words[i];
    EXPECT_EQ(logged[0].priority, LOG_ERR);
    EXPECT_EQ(logged[0].text,
              std::string("syslib: service ") + words[i] + " svc failed: " + reason);
  }
  const std::vector<LogLine> log = Log();
  ASSERT_EQ(log.size(), std::size(kAllActions));
  for (const LogLine& line : log) {
    EXPECT_EQ(line.outcome, "failed");
    EXPECT_EQ(line.reason, reason);
  }
  EXPECT_FALSE(Enabled());
  EXPECT_EQ(VLIBCErrGet(), kErrService);
  EXPECT_NE(LastErrorReason().find("systemd is not running"), std::string::npos);
  ServiceInfo info;
  EXPECT_EQ(ServiceManager(paths_, kTimeouts).Inspect("svc", &info), -1);
  EXPECT_NE(LastErrorReason().find("systemd is not running"), std::string::npos);
  EXPECT_EQ(info.unit, "smbd.service");  // a look names the unit even so
  // No record of an action is left to finish later.
  EXPECT_FALSE(fs::exists(paths_.stateDir + "/svc.intent"));
  EXPECT_FALSE(fs::exists(paths_.stateDir + "/svc.paused"));
  EXPECT_FALSE(fs::exists(paths_.stateDir + "/svc"));
}

}  // namespace
}  // namespace zevo::syslib
