// Parsing of service control files (format in service_control.h).
#include "syslib/services/service_control.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "syslib/config/config_cache.h"
#include "syslib/services/control_parse_memo.h"

namespace zevo::syslib {
namespace {

// Turns the text of a control file into a ServiceControl, driven by a table that gives each key
// its parser and says whether it is required. ParseServiceControl cuts the text into lines, hands
// each value to its key's parser and then checks the set of keys as a whole. LoadServiceControl
// sits in front: it reads the file through the cache, sorts failures into ControlLoad values and
// parses by way of the memo. The carriage return counts as a blank, so files with CRLF line ends
// parse alike.
constexpr char kBlanks[] = " \t\r";
constexpr std::size_t kMaxControlFileSize = 64 * 1024;

// Cuts blanks at both ends and keeps those inside: for "  a b \r" the first kept index is 2 and
// the last 4, so 3 characters remain. A text of blanks only gives "".
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = text.find_first_not_of(kBlanks);
  while (start != std::string::npos) {
    const std::size_t end = text.find_first_of(kBlanks, start);
    // For the last word `end` is npos; the count is then larger than what is left, and substr
    // stops at the end of the text.
    words.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(kBlanks, end);
  }
  return words;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool ParseProgram(const std::string& value, ServiceControl* control, std::string* error) {
  // Blanks are refused, not split: "/usr/sbin/smbd -D" fails here, since options belong under
  // "arguments". An empty value fails as well.
  if (!IsAbsolutePath(value) || value.find_first_of(kBlanks) != std::string::npos) {
    *error = "program is not an absolute path";
    return false;
  }
  control->program = value;
  return true;
}

bool ParseArguments(const std::string& value, ServiceControl* control, std::string*) {
  control->arguments = SplitWords(value);
  return true;
}

bool ParsePidFile(const std::string& value, ServiceControl* control, std::string* error) {
  if (!IsAbsolutePath(value) || value.find_first_of(kBlanks) != std::string::npos) {
    *error = "pidfile is not an absolute path";
    return false;
  }
  control->pidFile = value;
  return true;
}

bool ParseReady(const std::string& value, ServiceControl* control, std::string* error) {
  control->ready = SplitWords(value);
  // An empty "ready" is accepted and means that there is no command; only the first word must be a
  // path.
  if (!control->ready.empty() && !IsAbsolutePath(control->ready[0])) {
    *error = "ready command is not an absolute path";
    return false;
  }
  return true;
}

// A systemd service unit's name, as systemd accepts it (unit_name_is_valid).
bool IsUnitName(const std::string& name) {
  constexpr char kSuffix[] = ".service";
  constexpr std::size_t kMaxUnitName = 255;
  const std::size_t suffix = sizeof kSuffix - 1;
  // The name needs at least one character before the suffix: ".service" (8) is refused,
  // "a.service" (9) passes.
  if (name.size() <= suffix || name.size() > kMaxUnitName ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
    return false;
  }
  for (const char c : name) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // strchr would also find the terminating NUL of its list, so this test relies on
    // ParseServiceControl having refused any text with a NUL byte.
    if (!letterOrDigit && std::strchr(":-_.\\@", c) == nullptr) return false;
  }
  return name[0] != '.' && name[0] != '@';
}

bool ParseUnit(const std::string& value, ServiceControl* control, std::string* error) {
  if (!IsUnitName(value)) {
    *error = "unit is not a systemd service unit's name";
    return false;
  }
  control->unit = value;
  return true;
}

using KeyParser = bool (*)(const std::string& value, ServiceControl* control, std::string* error);

// The keys a control file may hold.
struct KeyRule {
  const char* key;  // as written before the `=`
  bool required;    // without "unit", the file is refused without it
  KeyParser parse;  // checks the value and stores it
};

constexpr char kUnitKey[] = "unit";

// The null key ends the table. Its order also decides which missing key is reported first:
// "program" before "pidfile".
constexpr KeyRule kKeyRules[] = {
    {"program", true, ParseProgram}, {"arguments", false, ParseArguments},
    {"pidfile", true, ParsePidFile}, {"ready", false, ParseReady},
    {kUnitKey, false, ParseUnit},    {nullptr, false, nullptr},
};

const KeyRule* FindRule(const std::string& key) {
  for (const KeyRule* rule = kKeyRules; rule->key != nullptr; ++rule) {
    if (key == rule->key) return rule;
  }
  return nullptr;
}

}  // namespace

bool ParseServiceControl(const std::string& text, ServiceControl* control, std::string* error) {
  *control = ServiceControl();
  if (text.find('\0') != std::string::npos) {
    *error = "control file holds a NUL byte";
    return false;
  }
  // Pointers into kKeyRules, so comparing addresses is enough to tell a repeated or a missing key.
  std::vector<const KeyRule*> seen;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = "line " + std::to_string(number) + ": ";
    // Without a '#' find gives npos and substr keeps the whole line. The comment goes before the
    // trim, so a line with only a comment counts as blank.
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    // Only the first '=' splits, so a value may hold more: "arguments = --configfile=/etc/x" has
    // the key "arguments" and the value "--configfile=/etc/x".
    const std::size_t equals = content.find('=');
    if (equals == std::string::npos) {
      *error = where + "no '=' after the key";
      return false;
    }
    const std::string key = Trim(content.substr(0, equals));
    const KeyRule* rule = FindRule(key);
    if (rule == nullptr) {
      *error = where + "unknown key \"" + key + "\"";
      return false;
    }
    for (const KeyRule* earlier : seen) {
      if (earlier == rule) {
        *error = where + "\"" + key + "\" given twice";
        return false;
      }
    }
    seen.push_back(rule);
    std::string reason;
    // Values are stored as their lines are read, so after a failure *control may hold the keys of
    // earlier lines and must not be used.
    if (!rule->parse(Trim(content.substr(equals + 1)), control, &reason)) {
      *error = where + reason;
      return false;
    }
  }
  if (!control->unit.empty()) {
    // systemd runs the daemon: nothing else of the file would be used.
    if (seen.size() > 1) {
      *error = std::string("\"") + kUnitKey + "\" goes with no other key";
      return false;
    }
    return true;
  }
  // Reached only without a unit. Keys given are counted, not values; empty required values were
  // already refused by their parsers.
  for (const KeyRule* rule = kKeyRules; rule->key != nullptr; ++rule) {
    bool found = false;
    for (const KeyRule* given : seen) found = found || given == rule;
    if (rule->required && !found) {
      *error = std::string("no \"") + rule->key + "\" key";
      return false;
    }
  }
  return true;
}

ControlLoad LoadServiceControl(const std::string& path, ServiceControl* control,
                               std::string* error) {
  // Through the parse cache (its text only), as the state files are, so
  // that a control file that did not change costs one stat, and none more
  // within a call's look.
  int cause = 0;
  const std::shared_ptr<const ParsedConfig> read =
      ReadConfigQuietly(path.c_str(), Links::kFollow, &cause);
  // The limit applies to text already read. EFBIG then takes the same way as a read error and ends
  // as kUnreadable.
  if (read != nullptr && read->Text().size() > kMaxControlFileSize) cause = EFBIG;
  if (cause == ENOENT) {
    *error = "no control file";
    return ControlLoad::kMissing;
  }
  if (cause == EINVAL) {
    *error = "control file is not a regular file";
    return ControlLoad::kNotRegular;
  }
  if (cause != 0) {
    *error = std::string("cannot read control file: ") + std::strerror(cause);
    return ControlLoad::kUnreadable;
  }
  // Here `cause` is 0, and the code counts on `read` being set in that case.
  if (!ParseServiceControlMemo(path, read->Text(), control, error)) {
    *error = "bad control file, " + *error;
    return ControlLoad::kInvalid;
  }
  return ControlLoad::kLoaded;
}

}  // namespace zevo::syslib
