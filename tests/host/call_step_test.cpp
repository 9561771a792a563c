// The call step that the call and preview routes and `zevo-api call` and
// `preview` share: the row first, the recorder only for calls that change
// the appliance, the log line only when asked and only for those.
#include "dispatch/call_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/syslog_capture.h"

namespace zevo::dispatch {
namespace {

// Drives CallStep over a small fixed table whose rows all end in one handler, and watches three
// things: how often the handler ran, how often the recorder ran and which log lines were captured.
// SetUp zeroes the handler count and starts the capture before each test, while the recorder count
// starts at zero with each new fixture.
int gEntered = 0;

void Answer(ZEVO::APIRequest* /*request*/, ZEVO::APIResponse* response) {
  ++gEntered;
  response->SetSuccess(Json::Value("ran"));
}

// The rows differ only in their method, so in these tests the method name alone decides whether a
// call counts as a change.
const std::vector<ZEVO::APITableRow> kRows = {
    {"A", 1, "get", Answer},
    {"A", 1, "set", Answer},
    {"A", 1, "clean_cache", Answer},
    {"A", 1, "remove", Answer},
    {"A", 1, "list", Answer},
};

class CallStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEntered = 0;
    test::BeginLogCapture();
  }

  // A recorder that counts its calls and answers in place of the row.
  Recorder CountingRecorder() {
    // The lambda holds the fixture's this, so it must not outlive the test. It dispatches the call
    // itself, which is why a recorded call still yields the row's own result.
    return [this](const std::vector<ZEVO::APITableRow>& rows, const CallRequest& request) {
      ++recorded_;
      return DispatchCall(rows, request.api, request.version, request.method, request.params);
    };
  }

  int recorded_ = 0;
};

TEST_F(CallStepTest, ACallNoRowServesIsRefusedBeforeAnythingRuns) {
  // Each request misses the table by one field: version 9, API B, then method sett, which a match
  // on the prefix set would wrongly accept.
  for (const CallRequest& request : {CallRequest{"A", 9, "set", {}, "u", "a", ""},
                                     CallRequest{"B", 1, "set", {}, "u", "a", ""},
                                     CallRequest{"A", 1, "sett", {}, "u", "a", ""}}) {
    const CallStep step(kRows, request);
    EXPECT_FALSE(step.HasRow());
    EXPECT_EQ(step.NoRowReason(), "no row of the module serves " + request.api + " version " +
                                      std::to_string(request.version) + " method " +
                                      request.method);
    const CallResult result = step.Run(CountingRecorder());
    EXPECT_EQ(result.outcome, CallOutcome::kNoRow);
    EXPECT_EQ(result.reason, step.NoRowReason());
    // Asked for even on a refused call, so the empty capture at the end shows that LogLine itself
    // stays silent.
    step.LogLine(result);
  }
  EXPECT_EQ(recorded_, 0);
  EXPECT_EQ(gEntered, 0);
  EXPECT_TRUE(test::TakeLogCapture().empty());
}

TEST_F(CallStepTest, OnlyCallsThatChangeTheApplianceGoThroughTheRecorderAndTheLog) {
  struct Case {
    const char* method;
    bool changes;
  };
  for (const Case& c : {Case{"get", false}, Case{"set", true}, Case{"clean_cache", true},
                        Case{"remove", true}, Case{"list", false}}) {
    // One fixture serves the whole loop, so without this reset the second changing method would
    // count 2 instead of 1.
    recorded_ = 0;
    const CallStep step(kRows, {"A", 1, c.method, {}, "admin", "127.0.0.1", ""});
    ASSERT_TRUE(step.HasRow()) << c.method;
    EXPECT_EQ(step.ChangesAppliance(), c.changes) << c.method;
    const CallResult result = step.Run(CountingRecorder());
    EXPECT_TRUE(result.Succeeded()) << c.method;
    EXPECT_EQ(recorded_, c.changes ? 1 : 0) << c.method;
    step.LogLine(result);
    // Taken in every round. The exact count of one for clean_cache, after set has already logged,
    // relies on taking also emptying the capture.
    const std::vector<test::LogLine> lines = test::TakeLogCapture();
    if (c.changes) {
      ASSERT_EQ(lines.size(), 1u) << c.method;
      EXPECT_EQ(lines[0].text,
                std::string("call by admin from 127.0.0.1: A 1 ") + c.method + ": success");
    } else {
      EXPECT_TRUE(lines.empty()) << c.method;
    }
  }
}

TEST_F(CallStepTest, WithoutARecorderTheRowRunsTheCall) {
  const CallStep step(kRows, {"A", 1, "set", {}, "", "", ""});
  // A set would go to a recorder if one were given, so the handler count of 1 shows that the
  // default path runs the row exactly once.
  EXPECT_TRUE(step.Run().Succeeded());
  EXPECT_EQ(gEntered, 1);
}

}  // namespace
}  // namespace zevo::dispatch
