// The appliance event log, /var/log/zevo/event.log: one line per entry,
//   TIME \t SELECTOR1 \t SELECTOR2 \t CODE \t TEXT1 \t TEXT2 \t TEXT3 \t TEXT4
// TIME is ISO 8601 in UTC ("2026-05-01T12:34:56Z"), the selectors decimal,
// CODE "0x%08X". In the texts a backslash, tab, line feed and carriage
// return are written "\\", "\t", "\n" and "\r", so one entry is one line.
#pragma once

#include <ctime>
#include <string>

namespace zevo::syslib {

// A text escaped for the log; null reads as "".
std::string EscapeEventText(const char* text);
// The entry's line, with its final "\n".
std::string FormatEventLine(std::time_t when, int selector1, int selector2, unsigned int code,
                            const char* const texts[4]);
// Appends `line` to the log at `path` with one write(2) on a descriptor
// opened O_APPEND, so concurrent writers never interleave; creates the file
// and its folders when missing. A link or anything but a regular file at
// `path` is refused (kErrNotRegular), never written through.
bool AppendEventLine(const std::string& path, const std::string& line);

}  // namespace zevo::syslib
