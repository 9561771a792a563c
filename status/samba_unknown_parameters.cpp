#include "status/samba_unknown_parameters.h"

#include <ctype.h>

#include <fstream>
#include <set>
#include <sstream>

namespace zevo::status {
namespace {

constexpr char kUnknownLine[] = "Unknown parameter encountered: \"";
// An include of an include of ... stops here: Samba's own limit is lower.
constexpr int kMaxIncludeDepth = 16;

// Samba compares parameter names without case and blanks.
std::string NameKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c != ' ' && c != '\t') key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::set<std::string> UnknownNames(const std::string& log) {
  std::set<std::string> names;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(kUnknownLine);
    if (at == std::string::npos) continue;
    const size_t start = at + sizeof kUnknownLine - 1;
    const size_t end = line.find('"', start);
    if (end != std::string::npos) names.insert(NameKey(line.substr(start, end - start)));
  }
  return names;
}

struct Walk {
  const std::set<std::string>& unknown;
  std::set<std::string> seen;  // files already read, so an include loop ends
  Json::Value found{Json::arrayValue};

  // Entries as Samba reads them: "name = value", a line ending in a
  // backslash continued on the next; comments and section headers skipped.
  void Read(const std::string& path, int depth) {
    if (depth > kMaxIncludeDepth || !seen.insert(path).second) return;
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      const int first = number;
      while (!line.empty() && line.back() == '\\' && file) {
        std::string next;
        if (!std::getline(file, next)) break;
        line.pop_back();
        line += next;
        ++number;
      }
      const std::string text = Trimmed(line);
      if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') continue;
      const size_t equals = text.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = Trimmed(text.substr(0, equals));
      const std::string key = NameKey(name);
      if (unknown.count(key) != 0) {
        Json::Value entry(Json::objectValue);
        entry["file"] = path;
        entry["line"] = first;
        entry["parameter"] = name;
        found.append(entry);
      } else if (key == "include") {
        const std::string included = Trimmed(text.substr(equals + 1));
        // A path with substitutions depends on the client; it is not followed.
        if (!included.empty() && included[0] == '/' && included.find('%') == std::string::npos) {
          Read(included, depth + 1);
        }
      }
    }
  }
};

}  // namespace

Json::Value UnknownParameters(const std::string& smbConf, const std::string& testparmLog) {
  const std::set<std::string> unknown = UnknownNames(testparmLog);
  if (unknown.empty()) return Json::Value(Json::arrayValue);
  Walk walk{unknown, {}, Json::Value(Json::arrayValue)};
  walk.Read(smbConf, 0);
  return walk.found;
}

}  // namespace zevo::status
