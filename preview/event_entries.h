// The entries a call added to the appliance's event log, read back from the
// log's lines (the system library's events/event_log.h gives the
// line format).
#pragma once

#include <string>
#include <vector>

namespace zevo::preview {

struct EventEntry {
  std::string code;                // as logged: "0x11800501"
  std::vector<std::string> texts;  // the four texts, unescaped ("" for none)
};

// The entries of the lines that `after` holds beyond `before`. When `after`
// does not start with `before` (the log was replaced), every line of
// `after` is new. A line that is not an entry is skipped.
std::vector<EventEntry> NewEventEntries(const std::string& before, const std::string& after);

}  // namespace zevo::preview
