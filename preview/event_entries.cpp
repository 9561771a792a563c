/*
 * Cuts the part of the log that is new into lines, splits each line at its tabs and turns those
 * with exactly eight fields into entries. Splitting comes before unescaping, so an escaped tab
 * inside a text cannot shift the fields after it.
 */
#include "preview/event_entries.h"

#include <sstream>

namespace zevo::preview {
namespace {

// TIME, SELECTOR1, SELECTOR2, CODE, then the texts.
constexpr size_t kCodeField = 3;
constexpr size_t kFirstTextField = 4;
constexpr size_t kFieldCount = 8;

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // For the last field `tab` is npos, which substr takes as the rest of the line; "a\t" gives
    // "a" and "".
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Undoes the log's escapes: \\ \t \n \r.
std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char escaped = text[++i];
    switch (escaped) {
      case 't': plain += '\t'; break;
      case 'n': plain += '\n'; break;
      case 'r': plain += '\r'; break;
      default: plain += escaped; break;
    }
  }
  return plain;
}

}  // namespace

std::vector<EventEntry> NewEventEntries(const std::string& before, const std::string& after) {
  // An `after` shorter than `before` compares unequal and so counts as replaced.
  const bool appended = after.compare(0, before.size(), before) == 0;
  std::istringstream lines(appended ? after.substr(before.size()) : after);
  std::vector<EventEntry> entries;
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != kFieldCount) continue;
    EventEntry entry;
    entry.code = fields[kCodeField];
    for (size_t field = kFirstTextField; field < kFieldCount; ++field) {
      entry.texts.push_back(Unescape(fields[field]));
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace zevo::preview
