// The parts of the preview that need no namespace: the system library's
// service recording and reading new event-log entries back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/event_entries.h"
#include "syslib/common/fault_injection.h"
#include "syslib/services/service_recording.h"
#include "platform/zevo_system_library.h"

namespace zevo::preview {
namespace {

std::vector<std::string> Described(const std::vector<syslib::RecordedServiceAction>& record) {
  std::vector<std::string> lines;
  for (const auto& action : record) lines.push_back(action.action + " " + action.service);
  return lines;
}

// Only ever called while recording: the actions would otherwise run on the
// machine's own services.
TEST(ServiceRecordingTest, RecordsEveryActionInOrderAndAnswersSuccess) {
  syslib::StartRecordingServiceActions();
  EXPECT_EQ(VLIBServiceStart("samba", 0), 0);
  EXPECT_EQ(VLIBServiceRestart("nmbd"), 0);
  EXPECT_EQ(VLIBServiceReload("winbindd"), 0);
  EXPECT_EQ(VLIBServicePause("samba"), 0);
  EXPECT_EQ(VLIBServiceResume("samba"), 0);
  EXPECT_EQ(VLIBServiceStop("samba", 0), 0);
  // Refusals and injected faults stay what they are.
  EXPECT_EQ(VLIBServiceStop("samba", 1), -1);
  ZevoFaultInject("VLIBServiceRestart", "samba", 1, 0x0201);
  EXPECT_EQ(VLIBServiceRestart("samba"), -1);
  ZevoFaultClear();
  EXPECT_EQ(Described(syslib::StopRecordingServiceActions()),
            (std::vector<std::string>{"start samba", "restart nmbd", "reload winbindd",
                                      "pause samba", "resume samba", "stop samba"}));
  // Stopped, nothing more is recorded, and a new recording starts empty.
  EXPECT_TRUE(syslib::StopRecordingServiceActions().empty());
  syslib::StartRecordingServiceActions();
  EXPECT_EQ(VLIBServiceReload("samba"), 0);
  EXPECT_EQ(Described(syslib::StopRecordingServiceActions()),
            std::vector<std::string>{"reload samba"});
}

TEST(EventEntriesTest, ReadsTheLinesAddedToTheLog) {
  const std::string old = "2026-05-01T12:00:00Z\t2\t1\t0x11800501\told\t\t\t\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::string> codes;
    std::vector<std::string> firstTexts;
  };
  const Case cases[] = {
      {"appended", old,
       old + "2026-05-01T12:00:01Z\t2\t1\t0x11800506\tNEW\t\t\t\n" +
           "2026-05-01T12:00:01Z\t2\t1\t0x11800E0A\tguest\tb\\\\c\td\\te\tf\\ng\n",
       {"0x11800506", "0x11800E0A"},
       {"NEW", "", "", "", "guest", "b\\c", "d\te", "f\ng"}},
      {"new log", "", old, {"0x11800501"}, {"old", "", "", ""}},
      {"log replaced", old + old, old, {"0x11800501"}, {"old", "", "", ""}},
      {"not an entry", "", "garbage line\n", {}, {}},
      {"nothing added", old, old, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> codes;
    std::vector<std::string> texts;
    for (const EventEntry& entry : NewEventEntries(c.before, c.after)) {
      codes.push_back(entry.code);
      texts.insert(texts.end(), entry.texts.begin(), entry.texts.end());
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(texts, c.firstTexts);
  }
}

}  // namespace
}  // namespace zevo::preview
