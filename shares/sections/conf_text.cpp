/*
 * Splits smb.conf into lines and keeps beside them a parsed view of sections and parameters that
 * refers to the lines by index. An edit changes whole lines and then calls Parse again, since the
 * indices no longer fit once lines come or go. A pointer or reference to a section therefore lasts
 * only until the next edit. Text joins the lines again, so an unedited ConfText gives back the
 * bytes it was built from. Setting or removing something in a section that does not exist does
 * nothing.
 */
#include "shares/sections/conf_text.h"

#include <strings.h>

#include <algorithm>

namespace shares {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// The line without its line ending.
std::string Body(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return line.substr(0, end);
}

bool IsComment(const std::string& trimmed) {
  return !trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';');
}

bool IsHeader(const std::string& trimmed) { return !trimmed.empty() && trimmed[0] == '['; }

bool IsCommentLine(const std::string& line) { return IsComment(Trimmed(line)); }

// As Samba reads it: a backslash just before the line ending.
bool Continues(const std::string& body) { return !body.empty() && body.back() == '\\'; }

std::string WithoutLeadingBlanks(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? "" : text.substr(start);
}

bool HasKey(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::string ParameterKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == ' ' || c == '\t') continue;
    // Folds only A to Z, so the key does not depend on the process locale. Keys given to
    // SetParameter and RemoveParameters must be in this form to match.
    key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return key;
}

bool SameSectionName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

ConfText::ConfText(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    // "a\nb" becomes "a\n" and "b". No stored line is empty, which AppendSection relies on when it
    // looks at a last character.
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    lines_.push_back(text.substr(start, end - start));
    start = end;
  }
  Parse();
}

void ConfText::Parse() {
  sections_.clear();
  Section* current = nullptr;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string trimmed = Trimmed(lines_[i]);
    if (trimmed.empty() || IsComment(trimmed)) continue;
    if (IsHeader(trimmed)) {
      if (current != nullptr) current->end = i;
      const size_t close = trimmed.find(']');
      Section section;
      // "[ Media ]" gives "Media"; without a "]" the rest of the line is the name.
      section.name = Trimmed(trimmed.substr(1, close == std::string::npos ? std::string::npos
                                                                          : close - 1));
      section.header = i;
      sections_.push_back(section);
      // Set again after each push_back, which may move the sections.
      current = &sections_.back();
      continue;
    }
    // A parameter, with the lines its backslashes continue it on.
    Parameter parameter;
    parameter.first = i;
    // "valid users = ann, \" followed by "  bob" is joined to "valid users = ann, bob". The outer
    // loop skips the lines taken in, so a "[" or "#" that starts one is part of the value.
    std::string joined = Body(lines_[i]);
    // Samba drops the backslash and the next line's leading blanks.
    while (Continues(joined) && i + 1 < lines_.size()) {
      joined.pop_back();
      joined += WithoutLeadingBlanks(Body(lines_[++i]));
    }
    parameter.last = i;
    const size_t equals = joined.find('=');
    if (current == nullptr || equals == std::string::npos) continue;  // Samba skips these too
    parameter.name = Trimmed(joined.substr(0, equals));
    parameter.key = ParameterKey(parameter.name);
    parameter.value = Trimmed(joined.substr(equals + 1));
    current->parameters.push_back(parameter);
  }
  if (current != nullptr) current->end = lines_.size();
}

std::string ConfText::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line;
  return text;
}

const Section* ConfText::Find(const std::string& name) const {
  for (const Section& section : sections_) {
    if (SameSectionName(section.name, name)) return &section;
  }
  return nullptr;
}

std::string ConfText::LineEnding() const {
  // The first line stands for the whole file, so added lines match its style; an empty file gets
  // "\n".
  if (!lines_.empty() && lines_.front().size() >= 2 &&
      lines_.front().compare(lines_.front().size() - 2, 2, "\r\n") == 0) {
    return "\r\n";
  }
  return "\n";
}

std::string ConfText::IndentOf(const Section& section) const {
  // Three spaces when there is no parameter to copy; otherwise the section's first parameter sets
  // the indentation for added and rewritten lines alike.
  if (section.parameters.empty()) return "   ";
  const std::string& line = lines_[section.parameters.front().first];
  return line.substr(0, line.find_first_not_of(" \t"));
}

void ConfText::SetParameter(const std::string& sectionName, const std::vector<std::string>& keys,
                            const std::string& name, const std::string& value) {
  const Section* section = Find(sectionName);
  if (section == nullptr) return;
  const std::string line = IndentOf(*section) + name + " = " + value + LineEnding();
  const Parameter* found = nullptr;
  for (const Parameter& parameter : section->parameters) {
    // The last match is kept, the same line that LastOf in share_fields.cpp reads, so a rewrite
    // shows up in the next read.
    if (HasKey(keys, parameter.key)) found = &parameter;
  }
  if (found != nullptr) {
    const size_t first = found->first;
    lines_.erase(lines_.begin() + static_cast<long>(first),
                 lines_.begin() + static_cast<long>(found->last + 1));
    lines_.insert(lines_.begin() + static_cast<long>(first), line);
  } else {
    // Without parameters the new line goes straight after the header; `last` puts it after a
    // continued parameter, not inside it.
    const size_t after = section->parameters.empty() ? section->header
                                                      : section->parameters.back().last;
    // A last line without its ending gets one, so the new line stays apart.
    std::string& previous = lines_[after];
    if (previous.empty() || previous.back() != '\n') previous += LineEnding();
    lines_.insert(lines_.begin() + static_cast<long>(after + 1), line);
  }
  Parse();
}

void ConfText::RemoveParameters(const std::string& sectionName,
                                const std::vector<std::string>& keys) {
  const Section* section = Find(sectionName);
  if (section == nullptr) return;
  const std::vector<Parameter> parameters = section->parameters;
  // From the bottom up, so the line numbers of the parameters still to come stay right.
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) {
    if (!HasKey(keys, it->key)) continue;
    lines_.erase(lines_.begin() + static_cast<long>(it->first),
                 lines_.begin() + static_cast<long>(it->last + 1));
  }
  Parse();
}

void ConfText::AppendSection(const std::string& name) {
  const std::string ending = LineEnding();
  if (!lines_.empty()) {
    if (lines_.back().back() != '\n') lines_.back() += ending;
    // A file that ends in a blank line gets no second one, and an empty file starts with the
    // header.
    if (!Trimmed(lines_.back()).empty()) lines_.push_back(ending);
  }
  lines_.push_back("[" + name + "]" + ending);
  Parse();
}

void ConfText::RemoveSection(const std::string& name) {
  const Section* section = Find(name);
  if (section == nullptr) return;
  size_t first = section->header;
  while (first > 0 && IsCommentLine(lines_[first - 1])) --first;
  size_t end = section->end;
  // With the lines [a], path, blank, "# b", [b], removing a starts with end at 4 and moves it to
  // 3, so "# b" stays with [b] and the blank line goes.
  if (end < lines_.size()) {
    while (end > section->header + 1 && IsCommentLine(lines_[end - 1])) --end;
  } else {
    // The last section: the blank lines before it go too, so the file does
    // not grow a blank tail with each share added and removed.
    while (first > 0 && Trimmed(lines_[first - 1]).empty()) --first;
  }
  lines_.erase(lines_.begin() + static_cast<long>(first),
               lines_.begin() + static_cast<long>(end));
  Parse();
}

}  // namespace shares
