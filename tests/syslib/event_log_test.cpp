// The event-log line: fields, code format and the escaping of texts.
#include "syslib/events/event_log.h"

#include <gtest/gtest.h>

#include "tests/syslib/test_files.h"

namespace zevo::syslib {
namespace {

// Checks the event log from the inside out: the escaping of one text, then a whole line of
// tab-separated fields, then appending to a file. Escaping tabs and line ends keeps one entry on
// one line, and doubling the backslash keeps a literal \t distinct from an escaped tab.
TEST(EventLogTest, EscapesWhatWouldBreakTheLine) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain text", "plain text"}, {"a\tb", "a\\tb"},     {"a\nb", "a\\nb"},
      {"a\rb", "a\\rb"},            {"C:\\x", "C:\\\\x"},  {"\\t", "\\\\t"},
      {"", ""},                     {nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeEventText(c.text), c.escaped) << (c.text ? c.text : "(null)");
  }
}

TEST(EventLogTest, FormatsOneLinePerEntry) {
  const char* const texts[4] = {"SMB1,SMB2", "tab\there", "", nullptr};
  // 86400 + 3661 seconds is one day, one hour, one minute and one second after the epoch. The
  // empty and null texts still get their tabs.
  EXPECT_EQ(FormatEventLine(86400 + 3661, 2, 1, 0x11800E0Au, texts),
            "1970-01-02T01:01:01Z\t2\t1\t0x11800E0A\tSMB1,SMB2\ttab\\there\t\t\n");
}

TEST(EventLogTest, AppendsCreatingTheFolder) {
  test::TempFolder dir;
  const std::string path = dir.File("log/zevo/event.log");
  ASSERT_TRUE(AppendEventLine(path, "one\n"));
  ASSERT_TRUE(AppendEventLine(path, "two\n"));
  EXPECT_EQ(test::FileText(path), "one\ntwo\n");
}

}  // namespace
}  // namespace zevo::syslib
