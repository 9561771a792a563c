/*
 * Translates between the fields of the shares API and the parameters of an smb.conf section, both
 * ways, driven by the table in ShareFields. Reading goes from SharesOfText through ShareOf and
 * ReadField to the last matching parameter, and what the table does not cover ends up under
 * "other". Writing goes through ApplyFields, which touches only the fields present in the request
 * and leaves a parameter alone when it already says the same. VFS modules share one "vfs objects"
 * line, so SetVfsModule edits that list instead of setting a parameter of their own.
 */
#include "shares/sections/share_fields.h"

#include <strings.h>

#include <algorithm>

namespace shares {
namespace {

constexpr char kVfsObjects[] = "vfs objects";
// In the form ParameterKey gives, lower case without blanks: "VFS Object" becomes "vfsobject".
const std::vector<std::string> kVfsObjectsKeys = {"vfsobjects", "vfsobject"};

// What turning a VFS module on writes beside it, and turning it off takes
// away: the module's own settings, which are then not "other" parameters.
struct ModuleSetting {
  // Must equal the field's parameter in ShareFields, or SetVfsModule passes over the row.
  const char* module;
  const char* parameter;
  const char* value;
};
const ModuleSetting kModuleSettings[] = {
    // Deleted files kept under the share's own .recycle folder, with their
    // folders, so they can be found where they were.
    {"recycle", "recycle:repository", ".recycle"},
    {"recycle", "recycle:keeptree", "yes"},
    // File changes to the system log (full_audit's default target), each
    // line naming the user, the client address and the share. SMB2 clients
    // write through pwrite_send, older paths through pwrite.
    {"full_audit", "full_audit:prefix", "%u|%I|%S"},
    {"full_audit", "full_audit:success", "mkdirat renameat unlinkat pwrite pwrite_send"},
    {"full_audit", "full_audit:failure", "none"},
    {nullptr, nullptr, nullptr},
};

// True even when the module is off, so a leftover setting does not show under "other".
bool IsModuleSetting(const std::string& key) {
  for (const ModuleSetting* s = kModuleSettings; s->module != nullptr; ++s) {
    if (ParameterKey(s->parameter) == key) return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Samba's words for true and false; anything else leaves the default.
int BoolValue(const std::string& value) {
  // The result is 1, 0, or -1 for a word in neither list; ReadField turns -1 into the field's
  // default.
  static const char* const kTrue[] = {"yes", "true", "1", "on"};
  static const char* const kFalse[] = {"no", "false", "0", "off"};
  for (const char* word : kTrue) {
    if (strcasecmp(value.c_str(), word) == 0) return 1;
  }
  for (const char* word : kFalse) {
    if (strcasecmp(value.c_str(), word) == 0) return 0;
  }
  return -1;
}

// The last parameter of the section with one of `keys`, or null.
const Parameter* LastOf(const Section& section, const std::vector<std::string>& keys) {
  // The whole section is walked because a later line overrides an earlier one, whichever alias
  // each uses.
  const Parameter* found = nullptr;
  for (const Parameter& parameter : section.parameters) {
    if (Contains(keys, parameter.key)) found = &parameter;
  }
  return found;
}

std::vector<std::string> VfsModules(const Section& section) {
  const Parameter* vfs = LastOf(section, kVfsObjectsKeys);
  return vfs == nullptr ? std::vector<std::string>() : SplitNameList(vfs->value);
}

bool IsModelledModule(const std::string& module) {
  for (const ShareField& field : ShareFields()) {
    if (field.type == FieldType::kVfsModule && module == field.parameter) return true;
  }
  return false;
}

Json::Value ReadField(const Section& section, const ShareField& field) {
  switch (field.type) {
    case FieldType::kText: {
      const Parameter* found = LastOf(section, field.keys);
      return found == nullptr ? field.fallback : found->value;
    }
    case FieldType::kBool: {
      // Aliases and opposites are searched together, so that the last line wins across both
      // groups: "writable = no" after "read only = no" makes the share read-only.
      std::vector<std::string> all = field.keys;
      all.insert(all.end(), field.invertedKeys.begin(), field.invertedKeys.end());
      const Parameter* found = LastOf(section, all);
      int value = found == nullptr ? -1 : BoolValue(found->value);
      // "writable = yes" reads as 1 and becomes 0 for read_only. Testing for >= 0 first keeps -1
      // from turning into 0 and also skips a null `found`.
      if (value >= 0 && Contains(field.invertedKeys, found->key)) value = !value;
      // An absent parameter or an unknown word gives the default: "read only = maybe" reads as
      // true.
      return value < 0 ? BoolValue(field.fallback) == 1 : value == 1;
    }
    case FieldType::kNameList: {
      Json::Value names(Json::arrayValue);
      const Parameter* found = LastOf(section, field.keys);
      if (found != nullptr) {
        for (const std::string& name : SplitNameList(found->value)) names.append(name);
      }
      return names;
    }
    case FieldType::kVfsModule: {
      const std::vector<std::string> modules = VfsModules(section);
      return std::find(modules.begin(), modules.end(), field.parameter) != modules.end();
    }
  }
  return Json::Value();
}

bool IsModelledKey(const std::string& key) {
  if (Contains(kVfsObjectsKeys, key) || IsModuleSetting(key)) return true;
  for (const ShareField& field : ShareFields()) {
    if (Contains(field.keys, key) || Contains(field.invertedKeys, key)) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

void SetVfsModule(ConfText* conf, const std::string& section, const std::string& module,
                  bool on) {
  const Section* found = conf->Find(section);
  if (found == nullptr) return;
  std::vector<std::string> modules = VfsModules(*found);
  const auto at = std::find(modules.begin(), modules.end(), module);
  // Already as asked: the list and the module's settings stay untouched, so settings changed by
  // hand survive a set that repeats the current state.
  if (on == (at != modules.end())) return;
  if (on) {
    // full_audit first, so it sees each operation before recycle turns a
    // delete into a rename.
    if (module == "full_audit") {
      modules.insert(modules.begin(), module);
    } else {
      modules.push_back(module);
    }
  } else {
    modules.erase(at);
  }
  // With no module left the parameter goes, rather than staying with an empty value.
  if (modules.empty()) {
    conf->RemoveParameters(section, kVfsObjectsKeys);
  } else {
    conf->SetParameter(section, kVfsObjectsKeys, kVfsObjects, Joined(modules));
  }
  // `found` points into sections that the edit above has rebuilt, so it must not be used from here
  // on.
  for (const ModuleSetting* s = kModuleSettings; s->module != nullptr; ++s) {
    if (module != s->module) continue;
    const std::vector<std::string> keys = {ParameterKey(s->parameter)};
    if (on) {
      conf->SetParameter(section, keys, s->parameter, s->value);
    } else {
      conf->RemoveParameters(section, keys);
    }
  }
}

}  // namespace

// Keys must be in ParameterKey form, or they never match a parsed parameter. A kVfsModule row has
// no keys; its parameter is the module's name in "vfs objects". The row order is the order in
// which ApplyFields adds lines to a new share.
const std::vector<ShareField>& ShareFields() {
  // field, type, parameter, keys read as it, keys read as its opposite,
  // Samba's default
  static const std::vector<ShareField> kFields = {
      {"path", FieldType::kText, "path", {"path", "directory"}, {}, ""},
      {"comment", FieldType::kText, "comment", {"comment"}, {}, ""},
      {"read_only", FieldType::kBool, "read only", {"readonly"},
       {"writeable", "writable", "writeok"}, "yes"},
      {"guest_ok", FieldType::kBool, "guest ok", {"guestok", "public"}, {}, "no"},
      {"browseable", FieldType::kBool, "browseable", {"browseable", "browsable"}, {}, "yes"},
      {"valid_users", FieldType::kNameList, "valid users", {"validusers"}, {}, ""},
      {"write_list", FieldType::kNameList, "write list", {"writelist"}, {}, ""},
      {"recycle_bin", FieldType::kVfsModule, "recycle", {}, {}, ""},
      {"audit", FieldType::kVfsModule, "full_audit", {}, {}, ""},
  };
  return kFields;
}

const ShareField* FindShareField(const std::string& field) {
  for (const ShareField& row : ShareFields()) {
    if (field == row.field) return &row;
  }
  return nullptr;
}

// The value "domain users", bob with its quotes gives two names, domain users and bob: a quote
// switches the separators off and on and is itself dropped. Runs of separators make no empty
// names, and an unclosed quote takes the rest as one name.
std::vector<std::string> SplitNameList(const std::string& value) {
  std::vector<std::string> names;
  std::string name;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t' || c == ',')) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

namespace {

// Sections of smb.conf that are not shares of files.
bool IsSpecialSection(const std::string& name) {
  static const char* const kSpecial[] = {"global", "homes", "printers", "print$"};
  for (const char* special : kSpecial) {
    if (SameSectionName(name, special)) return true;
  }
  return false;
}

}  // namespace

Json::Value SharesOfText(const std::string& text) {
  const ConfText conf(text);
  Json::Value result(Json::objectValue);
  result["shares"] = Json::arrayValue;
  for (const Section& section : conf.Sections()) {
    if (!IsSpecialSection(section.name)) result["shares"].append(ShareOf(section));
  }
  return result;
}

std::string TextWithoutShares(const std::string& text) {
  ConfText conf(text);
  // The names are copied first because each removal rebuilds Sections(). A name that occurs twice
  // is listed twice, and each call removes the first one left.
  std::vector<std::string> shares;
  for (const Section& section : conf.Sections()) {
    if (!IsSpecialSection(section.name)) shares.push_back(section.name);
  }
  for (const std::string& name : shares) conf.RemoveSection(name);
  return conf.Text();
}

Json::Value ShareOf(const Section& section) {
  Json::Value share(Json::objectValue);
  share["name"] = section.name;
  for (const ShareField& field : ShareFields()) share[field.field] = ReadField(section, field);
  Json::Value other(Json::objectValue);
  for (const Parameter& parameter : section.parameters) {
    // Keyed by the name as written; when the same spelling repeats, the last value stays.
    if (!IsModelledKey(parameter.key)) other[parameter.name] = parameter.value;
  }
  // The modules the fields do not cover are the share's own business.
  std::vector<std::string> unmodelled;
  for (const std::string& module : VfsModules(section)) {
    if (!IsModelledModule(module)) unmodelled.push_back(module);
  }
  // "vfs objects = catia recycle" gives recycle_bin true and "catia" under "other".
  if (!unmodelled.empty()) other[kVfsObjects] = Joined(unmodelled);
  share["other"] = other;
  return share;
}

void ApplyFields(ConfText* conf, const std::string& section, const Json::Value& request) {
  for (const ShareField& field : ShareFields()) {
    // The const operator[] gives null for a missing member, so absent and null fields are both
    // left alone, in line with CheckSetRequest.
    const Json::Value& value = request[field.field];
    if (value.isNull()) continue;
    // The opposites belong to the keys to replace: setting read_only to true turns a "writable =
    // yes" line into "read only = yes" instead of adding a second line beside it.
    std::vector<std::string> all = field.keys;
    all.insert(all.end(), field.invertedKeys.begin(), field.invertedKeys.end());
    switch (field.type) {
      case FieldType::kText: {
        const Section* found = conf->Find(section);
        const Parameter* written = found == nullptr ? nullptr : LastOf(*found, all);
        // Compared with the trimmed and joined value, so an equal one keeps its own spacing, alias
        // and continuation lines.
        if (written == nullptr || written->value != value.asString()) {
          conf->SetParameter(section, all, field.parameter, value.asString());
        }
        break;
      }
      case FieldType::kBool: {
        // Unchanged when the section already says so, in whatever words.
        const Section* found = conf->Find(section);
        // A parameter that is missing is written even when the value asked for is the default.
        if (found != nullptr && ReadField(*found, field).asBool() == value.asBool() &&
            LastOf(*found, all) != nullptr) {
          break;
        }
        conf->SetParameter(section, all, field.parameter, value.asBool() ? "yes" : "no");
        break;
      }
      case FieldType::kNameList: {
        std::vector<std::string> names;
        for (const Json::Value& name : value) names.push_back(name.asString());
        const Section* found = conf->Find(section);
        // An empty list takes the parameter's lines away instead of writing an empty value.
        if (names.empty()) {
          conf->RemoveParameters(section, all);
        } else if (found == nullptr ||
                   ReadField(*found, field) != request[field.field]) {
          // Reached when the names or their order differ, so "ann, bob" keeps its comma when the
          // same two names are set again; a rewritten list is joined with spaces.
          conf->SetParameter(section, all, field.parameter, Joined(names));
        }
        break;
      }
      case FieldType::kVfsModule:
        SetVfsModule(conf, section, field.parameter, value.asBool());
        break;
    }
  }
}

}  // namespace shares
