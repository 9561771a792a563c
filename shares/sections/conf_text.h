// smb.conf as text that can be edited without disturbing it: every line is
// kept with its own bytes (line ending included), and an edit replaces,
// inserts or removes whole lines, so comments, blank lines, unknown
// parameters and the spelling of untouched lines stay exactly as they were.
//
// Lines are read as Samba reads them: leading blanks do not count; "#" or
// ";" starts a comment line; "[name]" starts a section (the name trimmed);
// "name = value" is a parameter, continued on the next line when it ends in
// a backslash. Parameter names compare as Samba compares them: letter case
// and blanks do not count ("Read Only" is "readonly"), and so do section
// names' cases.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shares {

// "Read Only" -> "readonly".
std::string ParameterKey(const std::string& name);
// Section names compare without case.
bool SameSectionName(const std::string& a, const std::string& b);

struct Parameter {
  size_t first = 0;   // its first line
  size_t last = 0;    // its last line (a continued parameter spans several)
  std::string name;   // as written, trimmed
  std::string key;    // ParameterKey(name)
  std::string value;  // trimmed, continuation lines joined
};

struct Section {
  std::string name;   // as written between the brackets, trimmed
  size_t header = 0;  // the line of "[name]"
  size_t end = 0;     // one past its last line: the next header, or the end
  std::vector<Parameter> parameters;  // in file order
};

class ConfText {
 public:
  explicit ConfText(const std::string& text);

  std::string Text() const;
  const std::vector<Section>& Sections() const { return sections_; }
  // The first section of that name, or null.
  const Section* Find(const std::string& name) const;

  // Sets parameter `name` in `section` to `value`: the last of its lines
  // whose key is one of `keys` is rewritten (keeping its indentation), or
  // a new line is added after the section's last parameter.
  void SetParameter(const std::string& section, const std::vector<std::string>& keys,
                    const std::string& name, const std::string& value);
  // Removes every parameter of `section` whose key is one of `keys`.
  void RemoveParameters(const std::string& section, const std::vector<std::string>& keys);
  // A new section at the end of the file, after one blank line.
  void AppendSection(const std::string& name);
  // Removes the section with the comment lines just above its header; the
  // comment lines just above the next header stay with that section.
  void RemoveSection(const std::string& name);

 private:
  void Parse();
  std::string LineEnding() const;
  std::string IndentOf(const Section& section) const;

  std::vector<std::string> lines_;  // each with its line ending, if it had one
  std::vector<Section> sections_;
};

}  // namespace shares
