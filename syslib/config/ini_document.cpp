#include "syslib/config/ini_document.h"

#include <algorithm>

#include "syslib/common/atomic_file.h"
#include "syslib/common/last_error.h"

namespace zevo::syslib {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

// A line without the "\r" of a CRLF line end, which is kept on rewrite.
std::string_view Body(const std::string& line) {
  std::string_view body(line);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  return body;
}

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string StripOneQuotePair(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

// One logical line of the file: a header, an entry (possibly continued over
// several physical lines) or anything else.
struct IniDocument::Item {
  enum Kind { kOther, kComment, kHeader, kEntry };
  Kind kind = kOther;
  size_t first = 0;       // index of its first line
  size_t count = 1;       // lines it spans
  std::string section;    // header: its name; entry: the section it is in
  std::string key;        // entry: as written, trimmed
  std::string value;      // entry: as read
  size_t valueStart = 0;  // entry: where the value begins in the first line
  std::string indent;     // entry: blanks before the key
  std::string separator;  // entry: from the key's end to the value
};

bool SameName(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && IsBlank(a[i])) ++i;
    while (j < b.size() && IsBlank(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (Lower(a[i]) != Lower(b[j])) return false;
    ++i;
    ++j;
  }
}

std::string MatchName(std::string_view name) {
  std::string match;
  match.reserve(name.size());
  for (char c : name) {
    if (!IsBlank(c)) match += Lower(c);
  }
  return match;
}

std::string CanonicalKey(std::string_view key) {
  std::string canonical;
  bool pendingBlank = false;
  for (char c : Trim(key)) {
    if (IsBlank(c)) {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank) canonical += ' ';
    pendingBlank = false;
    canonical += Lower(c);
  }
  return canonical;
}

bool ValidKey(std::string_view key) {
  const std::string_view trimmed = Trim(key);
  return !trimmed.empty() && !HoldsLineBreakOrNul(key) &&
         trimmed.find('=') == std::string_view::npos &&
         std::string_view("[#;").find(trimmed.front()) == std::string_view::npos;
}

bool ValidValue(std::string_view value, ValueStyle style) {
  if (HoldsLineBreakOrNul(value)) return false;
  if (style == ValueStyle::kQuoted) return value.find('"') == std::string_view::npos;
  const std::string_view trimmed = TrimRight(value);
  return trimmed.empty() || trimmed.back() != '\\';
}

bool ValidSection(std::string_view section) {
  return !HoldsLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

IniDocument::IniDocument(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  finalNewline_ = !text.empty() && text.back() == '\n';
}

std::string IniDocument::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i];
  }
  if (finalNewline_ && !lines_.empty()) text += '\n';
  return text;
}

std::vector<IniDocument::Item> IniDocument::Scan() const {
  std::vector<Item> items;
  std::string section;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Item item;
    item.first = i;
    const std::string_view body = Body(lines_[i]);
    const std::string_view trimmed = Trim(body);
    const size_t equals = body.find('=');
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') {
      item.kind = Item::kComment;
    } else if (trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      if (close != std::string_view::npos) {
        item.kind = Item::kHeader;
        section = std::string(Trim(trimmed.substr(1, close - 1)));
        item.section = section;
      }
    } else if (equals != std::string_view::npos && !Trim(body.substr(0, equals)).empty()) {
      item.kind = Item::kEntry;
      item.section = section;
      item.indent = std::string(body.substr(0, body.size() - TrimLeft(body).size()));
      item.key = std::string(Trim(body.substr(0, equals)));
      item.valueStart = body.size() - TrimLeft(body.substr(equals + 1)).size();
      const size_t keyEnd = item.indent.size() + item.key.size();
      item.separator = std::string(body.substr(keyEnd, item.valueStart - keyEnd));
      std::string raw(body.substr(item.valueStart));
      // A trailing backslash continues the value on the next line.
      while (!TrimRight(raw).empty() && TrimRight(raw).back() == '\\') {
        raw.resize(TrimRight(raw).size() - 1);
        if (i + 1 >= lines_.size()) break;
        raw += TrimLeft(Body(lines_[++i]));
        ++item.count;
      }
      item.value = std::string(Trim(raw));
      if (section.empty()) item.value = StripOneQuotePair(item.value);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<IniDocument::Entry> IniDocument::Entries() const {
  std::vector<Entry> entries;
  for (const Item& item : Scan()) {
    if (item.kind == Item::kEntry) entries.push_back({item.section, item.key, item.value});
  }
  return entries;
}

void IniDocument::Read(std::vector<Entry>* entries, std::vector<std::string>* headers) const {
  for (Item& item : Scan()) {
    if (item.kind == Item::kEntry) {
      entries->push_back({std::move(item.section), std::move(item.key), std::move(item.value)});
    } else if (item.kind == Item::kHeader) {
      headers->push_back(std::move(item.section));
    }
  }
}

bool IniDocument::HasSection(std::string_view section) const {
  if (SameName(section, "")) return true;
  for (const Item& item : Scan()) {
    if (item.kind == Item::kHeader && SameName(item.section, section)) return true;
  }
  return false;
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
  std::optional<std::string> value;
  for (const Item& item : Scan()) {
    if (item.kind == Item::kEntry && SameName(item.section, section) && SameName(item.key, key)) {
      value = item.value;
    }
  }
  return value;
}

void IniDocument::Insert(size_t index, const std::string& line) {
  if (index >= lines_.size()) finalNewline_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), line);
}

void IniDocument::AppendAfterBlankLine(const std::vector<std::string>& block) {
  if (!lines_.empty() && !Trim(Body(lines_.back())).empty()) Insert(lines_.size(), "");
  for (const std::string& line : block) Insert(lines_.size(), line);
}

// Where Set finds the key and its section in the scanned items.
struct IniDocument::KeyPlace {
  std::vector<const Item*> matches;       // the key's entries in the section, in file order
  const Item* lastInSection = nullptr;    // entry, else header, of the section
  const Item* lastEntryInFile = nullptr;
  const Item* firstHeader = nullptr;
};

IniDocument::KeyPlace IniDocument::FindKey(const std::vector<Item>& items,
                                           std::string_view section, std::string_view key) {
  KeyPlace place;
  for (const Item& item : items) {
    if (item.kind == Item::kHeader && place.firstHeader == nullptr) place.firstHeader = &item;
    if (item.kind == Item::kEntry) place.lastEntryInFile = &item;
    if (item.kind == Item::kEntry && SameName(item.section, section)) {
      place.lastInSection = &item;
      if (SameName(item.key, key)) place.matches.push_back(&item);
    } else if (item.kind == Item::kHeader && SameName(item.section, section) &&
               (place.lastInSection == nullptr || place.lastInSection->kind == Item::kHeader)) {
      place.lastInSection = &item;
    }
  }
  return place;
}

// The last line of the key takes the new value after its own spelling of
// the key; the earlier duplicates go.
void IniDocument::RewriteKey(const KeyPlace& place, const std::string& rendered) {
  const Item& last = *place.matches.back();
  const bool crlf = lines_[last.first + last.count - 1].back() == '\r';
  std::string line = std::string(Body(lines_[last.first]).substr(0, last.valueStart)) +
                     rendered + (crlf ? "\r" : "");
  const auto begin = lines_.begin() + static_cast<std::ptrdiff_t>(last.first);
  lines_.erase(begin + 1, begin + static_cast<std::ptrdiff_t>(last.count));
  *begin = std::move(line);
  for (auto earlier = place.matches.rbegin() + 1; earlier != place.matches.rend(); ++earlier) {
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>((*earlier)->first);
    lines_.erase(at, at + static_cast<std::ptrdiff_t>((*earlier)->count));
  }
}

// A new line, shaped like its neighbours.
std::string IniDocument::NewEntryLine(const KeyPlace& place, std::string_view section,
                                      std::string_view key, const std::string& rendered,
                                      ValueStyle style) {
  const Item* model = place.lastInSection && place.lastInSection->kind == Item::kEntry
                          ? place.lastInSection
                          : place.lastEntryInFile;
  std::string indent = SameName(section, "") ? "" : "\t";
  std::string separator = " = ";
  if (model != nullptr) {
    indent = model->indent;
    separator = model->separator;
  }
  if (style == ValueStyle::kQuoted) {
    indent.clear();
    separator = "=";
  }
  return indent + std::string(Trim(key)) + separator + rendered;
}

// After the section's last entry (or its header); the leading section's
// before the first header; a missing section at the end.
void IniDocument::AddKey(const KeyPlace& place, std::string_view section,
                         const std::string& line) {
  if (place.lastInSection != nullptr) {
    Insert(place.lastInSection->first + place.lastInSection->count, line);
  } else if (SameName(section, "")) {
    Insert(place.firstHeader ? place.firstHeader->first : lines_.size(), line);
  } else {
    AppendAfterBlankLine({"[" + std::string(Trim(section)) + "]", line});
  }
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value,
                      ValueStyle style) {
  if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value, style)) {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  const std::string rendered = style == ValueStyle::kQuoted
                                   ? "\"" + std::string(value) + "\""
                                   : std::string(value);
  const std::vector<Item> items = Scan();
  const KeyPlace place = FindKey(items, section, key);
  if (!place.matches.empty()) {
    RewriteKey(place, rendered);
  } else {
    AddKey(place, section, NewEntryLine(place, section, key, rendered, style));
  }
  return true;
}

bool IniDocument::Remove(std::string_view section, std::string_view key) {
  const std::vector<Item> items = Scan();
  bool removed = false;
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (item->kind == Item::kEntry && SameName(item->section, section) &&
        SameName(item->key, key)) {
      const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(item->first);
      lines_.erase(at, at + static_cast<std::ptrdiff_t>(item->count));
      removed = true;
    }
  }
  return removed;
}

void IniDocument::ReplaceSection(std::string_view section,
                                 const std::vector<std::string>& body) {
  // Each occurrence runs from its header to its last line that is neither
  // blank nor a comment: comments after it may introduce the next section.
  struct Region {
    size_t begin;
    size_t end;
  };
  std::vector<Region> regions;
  bool inside = false;
  for (const Item& item : Scan()) {
    if (item.kind == Item::kHeader) {
      inside = SameName(item.section, section);
      if (inside) regions.push_back({item.first, item.first + 1});
    } else if (inside && item.kind != Item::kComment) {
      regions.back().end = item.first + item.count;
    }
  }
  std::vector<std::string> block;
  block.push_back("[" + std::string(Trim(section)) + "]");
  block.insert(block.end(), body.begin(), body.end());
  if (regions.empty()) {
    AppendAfterBlankLine(block);
    return;
  }
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    const auto begin = lines_.begin() + static_cast<std::ptrdiff_t>(region->begin);
    lines_.erase(begin, lines_.begin() + static_cast<std::ptrdiff_t>(region->end));
  }
  const size_t at = regions.front().begin;
  if (at >= lines_.size()) finalNewline_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
}

bool ReadIniFile(const std::string& path, IniDocument* document, bool missingIsEmpty) {
  std::string text;
  if (!ReadWholeFile(path, &text, missingIsEmpty)) return false;
  *document = IniDocument(text);
  return true;
}

namespace {

bool SaveIfChanged(const std::string& path, const std::string& before,
                   const IniDocument& document) {
  const std::string after = document.Text();
  return after == before || ReplaceFileAtomically(path, after);
}

}  // namespace

bool SetValueInFile(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, ValueStyle style) {
  std::string before;
  if (!ReadWholeFile(path, &before, true)) return false;
  IniDocument document(before);
  return document.Set(section, key, value, style) && SaveIfChanged(path, before, document);
}

bool RemoveValueInFile(const std::string& path, std::string_view section, std::string_view key) {
  std::string before;
  if (!ReadWholeFile(path, &before, true)) return false;
  IniDocument document(before);
  return !document.Remove(section, key) || SaveIfChanged(path, before, document);
}

}  // namespace zevo::syslib
