/*
 * Splits configuration text into lines, reduces each entry line to a canonical key, and turns
 * deviations from the expected form into short fault texts. The two checks and the two readers
 * stand on the same small helpers: a line is trimmed, told apart as comment, header or entry, and
 * its key is compared without case or blanks. SmbInfoFaults judges a text alone, while EditFaults
 * needs the text before the edit as well. Nothing is kept between calls, so the order of calls
 * does not matter.
 */
#include "tests/tree_checks/config_shape.h"

#include <cctype>
#include <set>
#include <string_view>

namespace zevo::reliability {
namespace {

// IsManaged walks these tables up to the null, so a new key goes before it. Blanks and case in a
// key are free, as both sides are made canonical before the comparison.
constexpr const char* kSmbConfKeys[] = {"workgroup",    "wins server",  "max protocol",
                                        "min protocol", "local master", nullptr};
constexpr const char* kZevoInfoKeys[] = {"oplock_disabled", nullptr};

// Blanks as Samba's reader skips them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The result points into the caller's text, so it must not be used once that string has changed or
// gone.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}


// A line whose last non-blank character is a backslash goes on over the next
// one in Samba's reading.
bool Continues(std::string_view line) {
  // Blanks after the backslash do not stop the joining, and a CR counts as a blank: "a=b\"
  // followed by a CR still continues.
  const std::string_view trimmed = Trim(line);
  return !trimmed.empty() && trimmed.back() == '\\';
}

bool IsComment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == '#' || trimmed.front() == ';');
}

bool IsHeader(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == '['; }

// Expects a line for which IsHeader holds. Text after the bracket is dropped, and with no closing
// bracket the rest of the line is the name: "[ global ] x" and "[global" both give "global".
std::string HeaderName(std::string_view trimmed) {
  trimmed.remove_prefix(1);
  const size_t close = trimmed.find(']');
  return std::string(Trim(trimmed.substr(0, close)));
}

// The canonical key of an entry line, "" when the line is not an entry.
std::string EntryKey(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || IsComment(trimmed) || IsHeader(trimmed)) return "";
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return "";
  // Only the part before the first '=' counts: "Max Protocol = SMB2" gives "maxprotocol". A line
  // with nothing before the '=' gives "" and so passes for no entry.
  return CanonicalName(std::string(trimmed.substr(0, equals)));
}

// The "" that EntryKey gives for a line that is no entry matches no key in the tables, so such
// lines come out as not managed.
bool IsManaged(const std::string& canonicalKey, const char* const* keys) {
  for (const char* const* key = keys; *key != nullptr; ++key) {
    if (canonicalKey == CanonicalName(*key)) return true;
  }
  return false;
}

// Keeps a fault text on one line and short: control characters become '?', and a line of 61 bytes
// shows its first 60 and then "...".
std::string Quote(std::string_view line) {
  constexpr size_t kShown = 60;
  std::string shown(line.substr(0, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return "\"" + shown + (line.size() > kShown ? "...\"" : "\"");
}

}  // namespace

// A closing line feed does not start another line: "a\n" gives one line, "a\n\nb" gives three with
// an empty one in the middle, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

const EditedFile kSmbConfEdits = {"global", kSmbConfKeys};
const EditedFile kZevoInfoEdits = {"", kZevoInfoKeys};

std::string CanonicalName(const std::string& name) {
  std::string canonical;
  for (char c : name) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 0x7f may have.
    if (!IsBlank(c)) canonical += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return canonical;
}

std::vector<std::string> SmbInfoFaults(const std::string& text) {
  std::vector<std::string> faults;
  if (text.find('\0') != std::string::npos) faults.push_back("holds a NUL byte");
  if (!text.empty() && text.back() != '\n') faults.push_back("last line has no line feed");
  const std::vector<std::string> lines = Lines(text);
  // Compared exactly, so "[global]" with a trailing blank or CR is a fault. An empty text gets
  // this fault alone.
  if (lines.empty() || lines.front() != "[global]") {
    faults.push_back("does not begin with [global]");
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = "line " + std::to_string(i + 1) + " " + Quote(line);
    // The size is tested before line[4] is read. Exactly four spaces must come before the key, so
    // a fifth blank is a fault, as is an empty line.
    if (line.compare(0, 4, "    ") != 0 || line.size() < 5 || IsBlank(line[4])) {
      faults.push_back(where + " is not an entry \"    key=value\"");
    } else if (line.find('\r') != std::string::npos) {
      faults.push_back(where + " holds a CR");
    } else if (Continues(line)) {
      faults.push_back(where + " ends in a backslash and joins the next line");
    } else if (EntryKey(line).empty()) {
      faults.push_back(where + " is not an entry \"    key=value\"");
    }
  }
  return faults;
}

std::vector<std::string> EditFaults(const std::string& before, const std::string& after,
                                    const EditedFile& edits) {
  std::vector<std::string> faults;
  if (after.find('\0') != std::string::npos) faults.push_back("holds a NUL byte");
  const std::vector<std::string> old = Lines(before);
  const std::vector<std::string> now = Lines(after);

  // The lines the module may not touch, in order, must be the same.
  std::vector<std::string> keptOld;
  std::vector<std::string> keptNow;
  // The module's entries are left out on both sides, so adding, changing or removing one does not
  // disturb the comparison of the other lines.
  for (const std::string& line : old) {
    if (!IsManaged(EntryKey(line), edits.keys)) keptOld.push_back(line);
  }
  std::string section;
  std::set<std::string> seen;
  for (size_t i = 0; i < now.size(); ++i) {
    const std::string& line = now[i];
    const std::string_view trimmed = Trim(line);
    // The section is updated before the line is sorted into kept or managed. A header is itself a
    // kept line, so a changed header shows up in the later comparison.
    if (IsHeader(trimmed)) section = HeaderName(trimmed);
    const std::string key = EntryKey(line);
    if (!IsManaged(key, edits.keys)) {
      keptNow.push_back(line);
      continue;
    }
    const std::string where = "line " + std::to_string(i + 1) + " " + Quote(line);
    if (CanonicalName(section) != CanonicalName(edits.section)) {
      faults.push_back(where + " stands outside [" + edits.section + "]");
    }
    // The set holds canonical keys and is not emptied at a header, so "Max Protocol" and
    // "maxprotocol" count as a repeat even in different sections.
    if (!seen.insert(key).second) faults.push_back(where + " repeats its key");
    if (Continues(line)) faults.push_back(where + " ends in a backslash and joins the next line");
    if (line.find('\r') != std::string::npos) faults.push_back(where + " holds a CR");
  }
  if (keptOld != keptNow) {
    // Only the first difference is told. With kept lines a, b before and only a after, first stops
    // at 1 and the fault reads from "b" to (end).
    size_t first = 0;
    while (first < keptOld.size() && first < keptNow.size() && keptOld[first] == keptNow[first]) {
      ++first;
    }
    faults.push_back("a line the module does not write changed, from " +
                     (first < keptOld.size() ? Quote(keptOld[first]) : "(end)") + " to " +
                     (first < keptNow.size() ? Quote(keptNow[first]) : "(end)"));
  }
  // A file that had no closing line feed before the edit may stay without one.
  if (!before.empty() && before.back() == '\n' && (after.empty() || after.back() != '\n')) {
    faults.push_back("last line lost its line feed");
  }
  return faults;
}

std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string& text,
                                                                const std::string& wanted) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::vector<std::string> lines = Lines(text);
  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    // Moving i here also keeps the outer loop from reading a joined line again. "a = b \" followed
    // by " c" becomes "a = b c". A backslash on the very last line has nothing to join and stays.
    while (Continues(line) && i + 1 < lines.size()) {
      line = std::string(Trim(line));
      line.pop_back();
      line += std::string(Trim(lines[++i]));
    }
    const std::string_view trimmed = Trim(line);
    if (IsHeader(trimmed)) {
      section = HeaderName(trimmed);
      continue;
    }
    const std::string key = EntryKey(line);
    if (key.empty() || CanonicalName(section) != CanonicalName(wanted)) continue;
    // The key was not empty, so there is an '='. Only the first one splits: "a=b=c" gives the
    // value "b=c".
    const std::string value(Trim(trimmed.substr(trimmed.find('=') + 1)));
    bool replaced = false;
    // A repeated key keeps its first place in the list and takes the later value. Sections with
    // the same canonical name are merged this way too.
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) entries.emplace_back(key, value);
  }
  return entries;
}

// Names keep their letter case, and a section opened twice is listed twice.
std::vector<std::string> SectionNames(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(text)) {
    const std::string_view trimmed = Trim(line);
    if (IsHeader(trimmed)) names.push_back(HeaderName(trimmed));
  }
  return names;
}

}  // namespace zevo::reliability
