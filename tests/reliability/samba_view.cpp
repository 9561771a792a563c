/*
 * Turns testparm's printed configuration into nested maps and lists how two such readings differ.
 * ReadSambaView runs the program and parses its output; SambaViewDifferences only compares two
 * finished views. A failed reading has no sections, so two of them compare as equal: check `read`
 * before comparing.
 */
#include "tests/reliability/samba_view.h"

#include <unistd.h>

#include <sstream>

#include "tests/support/process.h"

namespace zevo::reliability {
namespace {

constexpr char kTestparm[] = "/usr/bin/testparm";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// testparm's output, or false when it could not be run or failed.
bool RunTestparm(std::string* out, std::string* error) {
  test::Command command;
  command.argv = {kTestparm, "-s", "--suppress-prompt", "/etc/samba/smb.conf"};
  // Only stdout is parsed; what testparm writes to stderr is dropped, so a failure is reported by
  // its exit code alone.
  command.err = test::Sink::Discard();
  const test::ProcessResult run = test::RunProcess(command);
  *out = run.out;
  if (run.exitCode != 0) {
    *error = "testparm failed with exit code " + std::to_string(run.exitCode);
    return false;
  }
  return true;
}

}  // namespace

bool SambaViewAvailable() { return access(kTestparm, X_OK) == 0; }

SambaView ReadSambaView() {
  SambaView view;
  std::string out;
  if (!RunTestparm(&out, &view.error)) return view;
  std::istringstream lines(out);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      // For "[global]" the bracket is found at 7, so 6 characters from 1 give "global".
      section = text.substr(1, text.find(']') - 1);
      // Indexing creates the entry, so a section without parameters still counts in a comparison.
      view.sections[section];
      continue;
    }
    // "key = value"; an empty value leaves "key =" once trimmed.
    const size_t equals = text.find(" =");
    if (equals == std::string::npos) continue;
    // The first " =" splits the line, so "a = b = c" gives "a" the value "b = c". For "key =" the
    // start, 5, equals the length, which substr accepts and returns empty.
    view.sections[section][text.substr(0, equals)] = Trim(text.substr(equals + 2));
  }
  view.read = !view.sections.empty();
  if (!view.read) view.error = "testparm printed no section";
  return view;
}

std::vector<std::string> SambaViewDifferences(const SambaView& before, const SambaView& after,
                                              const std::set<std::string>& mayChange) {
  std::vector<std::string> differences;
  for (const auto& [name, parameters] : before.sections) {
    if (after.sections.count(name) == 0) differences.push_back("section [" + name + "] lost");
  }
  for (const auto& [name, parameters] : after.sections) {
    const auto old = before.sections.find(name);
    if (old == before.sections.end()) {
      differences.push_back("section [" + name + "] appeared");
      continue;
    }
    // Keys of both sides, so that lost parameters are found as well as new ones.
    std::set<std::string> keys;
    for (const auto& entry : parameters) keys.insert(entry.first);
    for (const auto& entry : old->second) keys.insert(entry.first);
    for (const std::string& key : keys) {
      // The same key in any other section is still reported.
      if (name == "global" && mayChange.count(key) != 0) continue;
      const auto was = old->second.find(key);
      const auto now = parameters.find(key);
      if (was == old->second.end()) {
        differences.push_back("[" + name + "] " + key + " appeared");
      } else if (now == parameters.end()) {
        differences.push_back("[" + name + "] " + key + " lost");
      } else if (was->second != now->second) {
        // Whole values are compared but 80 characters shown, so a later difference prints two
        // equal texts.
        differences.push_back("[" + name + "] " + key + " changed from \"" +
                              was->second.substr(0, 80) + "\" to \"" + now->second.substr(0, 80) +
                              "\"");
      }
    }
  }
  return differences;
}

}  // namespace zevo::reliability
