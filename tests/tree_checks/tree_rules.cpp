/*
 * Compares two snapshots of a file tree and lists the changes that the rule table does not permit.
 * ChangeFaults walks the later snapshot for new and altered entries, then the earlier one for
 * entries that are gone. For a changed path FindRule gives the first matching row of the table,
 * and that row's shape selects the content check that CheckShape runs on the old and new text. The
 * checks report faults without a path, which ChangeFaults puts in front. No state is kept between
 * calls.
 */
#include "tests/tree_checks/tree_rules.h"

#include <fnmatch.h>

#include <algorithm>

#include "tests/tree_checks/config_shape.h"

namespace zevo::reliability {
namespace {

// Selects the content check. kAnything also lets a file change its mode or disappear, which the
// other shapes do not.
enum class Shape {
  kSmbConf,     // edited in place, only the module's keys
  kZevoInfo,    // edited in place, only "oplock_disabled"
  kSmbInfo,     // rewritten whole by a save
  kShadow,      // only the guest entry
  kEventLog,    // appended lines of eight tab-separated fields
  kServiceLog,  // appended lines of four or five fields
  kAnything,    // state, pid, journal and lock files of services and calls
};

struct FileRule {
  const char* pattern;  // relative path, shell pattern; null ends the table
  bool mayAppear;       // may be created by a call
  Shape shape;
};

// The first matching row decides, so a narrow pattern must stand above a wider one that covers it.
// A false mayAppear forbids only creation; a file that was already there may still change within
// its shape.
constexpr FileRule kFileRules[] = {
    {"etc/samba/smb.conf", false, Shape::kSmbConf},
    {"etc/samba/smbinfo.conf", true, Shape::kSmbInfo},
    {"etc/samba/smbinfo.conf.lock", true, Shape::kAnything},  // serialises set calls
    // Keep gets from reading half of a set.
    {"etc/samba/smbinfo.conf.settings.lock", true, Shape::kAnything},
    {"etc/samba/smbinfo.conf.settings.gate", true, Shape::kAnything},
    {"etc/zevoinfo.conf", false, Shape::kZevoInfo},
    {"etc/shadow", false, Shape::kShadow},
    {"etc/.pwd.lock", true, Shape::kAnything},  // the password-file lock
    {"var/log/zevo/event.log", true, Shape::kEventLog},
    {"var/log/zevo/service.log", true, Shape::kServiceLog},
    {"var/log/zevo/*.journal", true, Shape::kAnything},  // what placeholder daemons were sent
    {"var/lib/zevo/service-state/*", true, Shape::kAnything},
    {"var/lib/zevo/admin-history.sqlite*", true, Shape::kAnything},  // the host's history of calls
    {"run/samba/*", true, Shape::kAnything},  // daemons' pid files
    // What the installed Samba answered about itself, kept for later calls.
    {"var/cache/zevo/samba-facts", true, Shape::kAnything},
    {nullptr, false, Shape::kAnything},
};

const FileRule* FindRule(const std::string& path) {
  for (const FileRule* rule = kFileRules; rule->pattern != nullptr; ++rule) {
    if (fnmatch(rule->pattern, path.c_str(), FNM_PATHNAME) == 0) return rule;
  }
  return nullptr;
}


// Appended whole lines with `minTabs` to `maxTabs` tabs each.
void CheckAppendedLines(const std::string& before, const std::string& after, size_t minTabs,
                        size_t maxTabs, std::vector<std::string>* faults) {
  // The old text must be a prefix of the new one, so a log that was cut short fails here as well
  // as one whose old lines were altered.
  if (after.compare(0, before.size(), before) != 0) {
    faults->push_back("was not only appended to");
    return;
  }
  const std::string added = after.substr(before.size());
  if (!added.empty() && added.back() != '\n') faults->push_back("ends in a partial line");
  for (const std::string& line : Lines(added)) {
    const size_t tabs = static_cast<size_t>(std::count(line.begin(), line.end(), '\t'));
    if (tabs < minTabs || tabs > maxTabs) faults->push_back("has a torn line: " + line);
  }
}

// Lines are compared by position, so entries that only swapped places are reported as changed.
void CheckShadow(const std::string& before, const std::string& after,
                 std::vector<std::string>* faults) {
  const std::vector<std::string> old = Lines(before);
  const std::vector<std::string> now = Lines(after);
  if (old.size() != now.size() || after.empty() || after.back() != '\n') {
    faults->push_back("gained or lost lines");
    return;
  }
  for (size_t i = 0; i < old.size(); ++i) {
    if (old[i] == now[i]) continue;
    // The colon is part of the comparison, so "guest2:" does not pass as guest. Both versions must
    // match, or renaming the entry would go unnoticed.
    const bool guest = old[i].compare(0, 6, "guest:") == 0 && now[i].compare(0, 6, "guest:") == 0;
    if (!guest) faults->push_back("changed an entry other than guest's: " + old[i]);
    // Eight colons separate nine fields.
    if (std::count(now[i].begin(), now[i].end(), ':') != 8) {
      faults->push_back("has a guest entry that is not nine fields: " + now[i]);
    }
  }
}

void CheckShape(Shape shape, const std::string& before, const std::string& after,
                std::vector<std::string>* faults) {
  std::vector<std::string> found;
  switch (shape) {
    case Shape::kSmbConf:
      found = EditFaults(before, after, kSmbConfEdits);
      break;
    case Shape::kZevoInfo:
      found = EditFaults(before, after, kZevoInfoEdits);
      break;
    case Shape::kSmbInfo:
      // The file is rewritten whole, so its old text does not matter.
      found = SmbInfoFaults(after);
      break;
    case Shape::kShadow:
      CheckShadow(before, after, &found);
      break;
    case Shape::kEventLog:
      // Limits are in tabs, one fewer than the fields: 7 for eight fields here, 3 to 4 for four or
      // five below.
      CheckAppendedLines(before, after, 7, 7, &found);
      break;
    case Shape::kServiceLog:
      CheckAppendedLines(before, after, 3, 4, &found);
      break;
    case Shape::kAnything:
      break;
  }
  faults->insert(faults->end(), found.begin(), found.end());
}

}  // namespace

bool IsTemporaryName(const std::string& relativePath) {
  const size_t slash = relativePath.rfind('/');
  const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
  // The last seven characters must be a dot and six more, with at least one character of name
  // before them: ".a.abcdef" has 9 characters and its dot at index 2. What the six characters are
  // is not checked.
  const bool hidden = name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.';
  const bool tmp = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
  return hidden || tmp;
}

std::vector<std::string> ChangeFaults(const TreeSnapshot& before, const TreeSnapshot& after,
                                      const ChangeRules& rules) {
  std::vector<std::string> faults;
  auto fault = [&faults](const std::string& path, const std::string& what) {
    faults.push_back("/" + path + " " + what);
  };
  for (const auto& [path, entry] : after) {
    const auto old = before.find(path);
    if (old != before.end() && old->second == entry) continue;
    // Tested before the table, so a stray temporary is accepted in any folder.
    if (rules.allowStrayTemporaries && IsTemporaryName(path)) continue;
    const FileRule* rule = FindRule(path);
    if (rule == nullptr) {
      fault(path, old == before.end() ? "appeared" : "changed");
      continue;
    }
    if (old == before.end() && !rule->mayAppear) {
      fault(path, "appeared");
      continue;
    }
    // Applies to kAnything too: a link or folder at a listed path is a fault, and its content is
    // not checked further.
    if (entry.kind != TreeEntry::Kind::kFile) {
      fault(path, "is no longer a plain file");
      continue;
    }
    if (old != before.end() && old->second.mode != entry.mode && rule->shape != Shape::kAnything) {
      fault(path, "changed its mode");
    }
    std::vector<std::string> found;
    // A new file is checked against empty text, so every line of a newly created log counts as
    // appended.
    CheckShape(rule->shape, old == before.end() ? "" : old->second.content, entry.content, &found);
    for (const std::string& what : found) fault(path, what);
  }
  // Entries that are gone do not occur in the later snapshot, so they need a pass of their own.
  for (const auto& [path, entry] : before) {
    if (after.count(path) != 0) continue;
    const FileRule* rule = FindRule(path);
    const bool mayGo = (rule != nullptr && rule->shape == Shape::kAnything) ||
                       (rules.allowStrayTemporaries && IsTemporaryName(path));
    if (!mayGo) fault(path, "disappeared");
  }
  return faults;
}

}  // namespace zevo::reliability
