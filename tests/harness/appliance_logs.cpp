// The event log and the service log of the tree.
#include <unistd.h>

#include <cstdlib>

#include "syslib/common/appliance_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_internal.h"

namespace zevo::test {
namespace {

namespace paths = zevo::syslib::paths;

// Empty fields are kept: "a", two tabs and "b" give three fields, and an empty line gives one. The
// parsers rely on this when they count fields.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // For the last field tab is npos, so the length is larger than what remains and substr cuts it
    // to the end of the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// \\ \t \n \r back to the characters they stand for.
bool Unescape(const std::string& text, std::string* plain) {
  plain->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *plain += text[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the text is malformed. On failure
    // `plain` keeps the part decoded so far.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *plain += '\\'; break;
      case 't': *plain += '\t'; break;
      case 'n': *plain += '\n'; break;
      case 'r': *plain += '\r'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseInt(const std::string& text, int base, long* value) {
  // strtol on an empty text would stop at the terminator at once and look like a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, base);
  // The whole text must be used up: "12" passes, "12x" does not.
  return *end == '\0';
}

std::vector<std::string> LogLines(const char* path) {
  // A log that cannot be read yields no lines and no test failure, because a missing log simply
  // means nothing was recorded.
  std::string text;
  return ReadWholeFile(path, &text) ? SplitLines(text) : std::vector<std::string>();
}

}  // namespace

// time TAB selector1 TAB selector2 TAB 0x%08X TAB text1 .. text4
bool ParseEventLine(const std::string& line, EventEntry* entry) {
  const std::vector<std::string> fields = SplitTabs(line);
  long selector1 = 0, selector2 = 0, code = 0;
  // Eight fields are the time, two selectors, the code and four texts, so empty texts still need
  // their tabs. The prefix is cut off before parsing in base 16: "0x11800501" is read from
  // "11800501". The time is neither checked nor stored.
  if (fields.size() != 8 || fields[3].rfind("0x", 0) != 0 ||
      !ParseInt(fields[1], 10, &selector1) || !ParseInt(fields[2], 10, &selector2) ||
      !ParseInt(fields[3].substr(2), 16, &code)) {
    return false;
  }
  // The numbers are stored only once all of them have parsed, but a bad escape below can still
  // leave the entry partly filled, so callers must drop it when the result is false.
  entry->selector1 = static_cast<int>(selector1);
  entry->selector2 = static_cast<int>(selector2);
  entry->code = static_cast<unsigned int>(code);
  for (int i = 0; i < 4; ++i) {
    if (!Unescape(fields[4 + static_cast<size_t>(i)], &entry->texts[i])) return false;
  }
  return true;
}

// time TAB action TAB service TAB outcome [TAB reason]
bool ParseServiceActionLine(const std::string& line, ServiceAction* action) {
  const std::vector<std::string> fields = SplitTabs(line);
  if (fields.size() != 4 && fields.size() != 5) return false;
  action->action = fields[1];
  action->service = fields[2];
  action->outcome = fields[3];
  // Set in both cases, so a reused action does not keep the reason of an earlier line.
  action->reason = fields.size() == 5 ? fields[4] : "";
  // Only the reason may be empty. The fields are filled in even when the result is false.
  return !action->action.empty() && !action->service.empty() && !action->outcome.empty();
}

std::vector<EventEntry> ApplianceTest::Events() const {
  std::vector<EventEntry> entries;
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "Events: no tree mounted";
    return entries;
  }
  for (const std::string& line : LogLines(paths::kEventLog)) {
    EventEntry entry{};
    // A malformed line fails the test but does not stop the reading. It adds no entry, so the
    // indexes of the entries after it no longer match the line numbers of the log.
    if (ParseEventLine(line, &entry)) {
      entries.push_back(entry);
    } else {
      ADD_FAILURE() << "malformed line in " << paths::kEventLog << ": " << line;
    }
  }
  return entries;
}

std::vector<ServiceAction> ApplianceTest::ServiceActions() const {
  std::vector<ServiceAction> actions;
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "ServiceActions: no tree mounted";
    return actions;
  }
  for (const std::string& line : LogLines(paths::kServiceLog)) {
    ServiceAction action;
    if (ParseServiceActionLine(line, &action)) {
      actions.push_back(action);
    } else {
      ADD_FAILURE() << "malformed line in " << paths::kServiceLog << ": " << line;
    }
  }
  return actions;
}

void ApplianceTest::ClearEventsAndActions() {
  // The log paths are absolute, so without a mounted tree the truncation would hit the machine's
  // own logs.
  if (!TreeMounted(root_)) {
    ADD_FAILURE() << "ClearEventsAndActions: no tree mounted";
    return;
  }
  // A missing log stays missing.
  (void)truncate(paths::kEventLog, 0);
  (void)truncate(paths::kServiceLog, 0);
}

}  // namespace zevo::test
