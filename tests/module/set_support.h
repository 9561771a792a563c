// Shared pieces of the set tests: the files a set may change, the section
// of smbinfo.conf as a map, and the checks every refused call must pass.
#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/support/json_text.h"
#include "tests/module/reply_log.h"

// Failing expectations print JSON values as JSON text.
namespace Json {
inline void PrintTo(const Value& value, std::ostream* out) {
  StreamWriterBuilder builder;
  builder["indentation"] = "";
  *out << writeString(builder, value);
}
}  // namespace Json

namespace zevo::test {

// Every file a set call may write, by appliance path.
inline const char* const kSetFiles[] = {
    "/etc/samba/smb.conf", "/etc/samba/smbinfo.conf", "/etc/zevoinfo.conf",
    "/etc/shadow",         "/var/log/zevo/event.log", "/var/log/zevo/service.log",
    nullptr,
};

// The entries of section "global" of a file in the INI manner ("key=value"
// lines, blanks around them ignored); `whole` is false when some line of
// the section is neither an entry nor blank.
struct Section {
  std::map<std::string, std::string> entries;
  bool whole = true;
  bool found = false;
};

inline std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline Section ParseGlobalSection(const std::string& content) {
  Section section;
  std::istringstream lines(content);
  std::string line;
  bool inGlobal = false;
  while (std::getline(lines, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text[0] == '[') {
      inGlobal = text == "[global]";
      section.found = section.found || inGlobal;
      continue;
    }
    if (!inGlobal) continue;
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
      section.whole = false;
      continue;
    }
    section.entries[Trim(text.substr(0, equals))] = Trim(text.substr(equals + 1));
  }
  return section;
}

// What a refused or failed call must leave as it was.
struct FileSnapshot {
  std::map<std::string, std::string> contents;
};

class SetTest : public ApplianceTest {
 protected:
  FileSnapshot Snapshot() const {
    FileSnapshot snapshot;
    for (const char* const* path = kSetFiles; *path != nullptr; ++path) {
      snapshot.contents[*path] = ReadFile(*path);
    }
    return snapshot;
  }

  void ExpectUnchanged(const FileSnapshot& before) const {
    for (const auto& [path, content] : before.contents) {
      EXPECT_EQ(ReadFile(path), content) << path << " changed";
    }
  }

  std::map<std::string, std::string> SmbInfo() const {
    const Section section = ParseGlobalSection(ReadFile("/etc/samba/smbinfo.conf"));
    EXPECT_TRUE(section.whole);
    return section.entries;
  }

  // Replaces smbinfo.conf with a "global" section of these entries.
  void WriteSmbInfo(const std::map<std::string, std::string>& entries) {
    std::string content = "[global]\n";
    for (const auto& [key, value] : entries) content += "    " + key + "=" + value + "\n";
    WriteFile("/etc/samba/smbinfo.conf", content);
  }

  std::string SmbConfValue(const std::string& key) const {
    const Section section = ParseGlobalSection(ReadFile("/etc/samba/smb.conf"));
    const auto found = section.entries.find(key);
    return found == section.entries.end() ? "(absent)" : found->second;
  }

  // The samba service off: state "disabled", no daemon running.
  void SambaOff() { WriteFile("/var/lib/zevo/service-state/samba", "disabled\n"); }

  // Services on, as on a booted appliance, and only the next call's events
  // and actions kept.
  void ServicesOn() {
    StartServices();
    ClearEventsAndActions();
  }
};

// The request line of a failed set: its parameters parse back to `request`.
inline void ExpectRequestLine(const Reply& reply, const Json::Value& request) {
  ASSERT_FALSE(reply.log.empty());
  const std::string prefix = ModuleLine(1160, "Request: ");
  const std::string& last = reply.log.back().text;
  ASSERT_EQ(last.compare(0, prefix.size(), prefix), 0) << last;
  EXPECT_EQ(ParseJson(last.substr(prefix.size())), request) << last;
}

// The lines before the request line.
inline std::vector<std::string> LinesBeforeRequest(const Reply& reply) {
  std::vector<std::string> texts = LogTexts(reply);
  if (!texts.empty()) texts.pop_back();
  return texts;
}

inline std::string Describe(const std::vector<ServiceAction>& actions) {
  std::string text;
  for (const ServiceAction& action : actions) {
    text += action.action + " " + action.service + " " + action.outcome + "; ";
  }
  return text;
}

// "restart samba" style pairs, for comparing with a table's expectation.
inline std::vector<std::string> ActionNames(const std::vector<ServiceAction>& actions) {
  std::vector<std::string> names;
  for (const ServiceAction& action : actions) names.push_back(action.action + " " + action.service);
  return names;
}

}  // namespace zevo::test
