// The fields of a share that the API models, each tied to the smb.conf
// parameters Samba reads for it, and the translation of a section to a
// share (list) and of a share's fields to edits of its section (set).
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "shares/sections/conf_text.h"

namespace shares {

enum class FieldType {
  kText,      // a string parameter (path, comment)
  kBool,      // a yes/no parameter
  kNameList,  // users and @groups, Samba's list of names
  kVfsModule  // on when the share's "vfs objects" holds the module
};

struct ShareField {
  const char* field;          // the JSON member
  FieldType type;
  const char* parameter;      // the parameter as written; kVfsModule: the module
  // Keys (ParameterKey) that Samba reads as this parameter, the written one
  // first, and those that it reads as its opposite (kBool).
  std::vector<std::string> keys;
  std::vector<std::string> invertedKeys;
  const char* fallback;       // Samba's default when the section says nothing
};

// Every modelled field but the name, in the order list gives them.
const std::vector<ShareField>& ShareFields();
// The field of that JSON member, or null.
const ShareField* FindShareField(const std::string& field);

// The section's share: name, every field, and "other" for the parameters
// the fields do not cover (as written, the last of a name winning).
Json::Value ShareOf(const Section& section);

// What list answers for smb.conf's `text`: {"shares":[SHARE, ...]}, every
// section in file order but those that are no shares of files ([global],
// [homes], [printers], [print$]).
Json::Value SharesOfText(const std::string& text);
// The text without its shares' sections: [global] and the special ones, and
// what comes before the first section.
std::string TextWithoutShares(const std::string& text);

// Writes the fields present in `request` (already checked) into the
// section named `section` of `conf`; fields absent stay as they are.
void ApplyFields(ConfText* conf, const std::string& section, const Json::Value& request);

// The users and groups of a list value, as Samba splits it (blanks and
// commas, double quotes holding a name together).
std::vector<std::string> SplitNameList(const std::string& value);

}  // namespace shares
