/*
 * Tests the parameters of a set or remove request and returns the first problem found as a field
 * and a reason; an empty Refusal lets the request pass. Both request checks begin with
 * CheckObjectWithName, so the loops after it work on an object whose name is valid. A set then
 * finds the ShareField row of each remaining member, and CheckField picks the test by the row's
 * type. Nothing is changed here, but paths, users and groups are looked up on the running system,
 * so the answer holds only for the moment of the call.
 */
#include "shares/checks/share_checks.h"

#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/errno_text.h"
#include "base/utf8.h"
#include "shares/checks/path_check.h"
#include "shares/sections/share_fields.h"

namespace shares {
namespace {

constexpr size_t kMaxNameCharacters = 80;
// A "]" would end the section header early when ConfText::Parse reads the name back.
constexpr char kForbiddenInName[] = "[]\\/:;|=,+*?<>\"";
const char* const kReservedNames[] = {"global", "homes", "printers", "print$", "ipc$"};

Refusal Refuse(const std::string& field, const std::string& reason) { return {field, reason}; }

bool HasControl(const std::string& text) {
  // Bytes are taken as unsigned, or those of UTF-8 text from 0x80 up could be negative and count
  // as below 0x20. Tab (0x09) is a control character here too.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, C3 counts and
// A9 does not, so the result is 1. Right only for valid UTF-8, which CheckShareName tests first.
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool BlankAtEnd(const std::string& text) {
  return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                           text.back() == '\t');
}

// A text that Samba will read back as written: one line, UTF-8, no blanks
// that it would trim, no backslash at the end that would join the next line.
std::string TextRefusal(const std::string& text) {
  if (!zevo::base::IsValidUtf8(text)) return "not UTF-8 text";
  if (HasControl(text)) return "holds a line break or another control character";
  if (BlankAtEnd(text)) return "has blanks at either end";
  if (!text.empty() && text.back() == '\\') return "ends with a backslash";
  return "";
}

// Whether the name service knows the account or group: "" when it does.
template <typename Entry, typename Lookup>
std::string LookUp(const std::string& name, Lookup lookup, const char* what) {
  std::vector<char> buffer(16384);
  Entry entry {};
  Entry* found = nullptr;
  for (;;) {
    const int error = lookup(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // The buffer doubles from 16 KiB up to 1 MiB; an ERANGE at 1 MiB falls through and is reported
    // as a failed lookup, which ends the loop.
    if (error == ERANGE && buffer.size() < (size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (found != nullptr) return "";
    // An unknown name normally comes back as 0 with no entry, but some name services give one of
    // these codes instead; other codes mean the lookup itself failed.
    if (error == 0 || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM) {
      return std::string("no ") + what + " \"" + name + "\"";
    }
    return std::string("cannot look up ") + what + " \"" + name + "\": " +
           zevo::base::ErrnoText(error);
  }
}

std::string NameRefusal(const std::string& entry) {
  const bool group = !entry.empty() && entry[0] == '@';
  const std::string name = group ? entry.substr(1) : entry;
  if (name.empty()) return "an empty name";
  // SplitNameList separates names at blanks and commas and drops quotes, so a name holding one of
  // them would not read back as it was written.
  if (!zevo::base::IsValidUtf8(name) || HasControl(name) ||
      name.find_first_of(" \t,\"") != std::string::npos) {
    return "\"" + entry + "\" is not a user or @group name";
  }
  if (group) return LookUp<struct group>(name, getgrnam_r, "group");
  return LookUp<struct passwd>(name, getpwnam_r, "user");
}

Refusal CheckField(const ShareField& field, const Json::Value& value) {
  switch (field.type) {
    case FieldType::kText: {
      if (!value.isString()) return Refuse(field.field, "must be a string");
      const std::string text = value.asString();
      const std::string textRefusal = TextRefusal(text);
      if (!textRefusal.empty()) return Refuse(field.field, textRefusal);
      if (std::strcmp(field.field, "path") == 0) {
        const std::string pathRefusal = PathRefusal(text);
        if (!pathRefusal.empty()) return Refuse(field.field, pathRefusal);
      }
      return {};
    }
    case FieldType::kBool:
    case FieldType::kVfsModule:
      if (!value.isBool()) return Refuse(field.field, "must be true or false");
      return {};
    case FieldType::kNameList:
      if (!value.isArray()) return Refuse(field.field, "must be an array of user and @group names");
      // An empty array passes: ApplyFields then removes the parameter.
      for (const Json::Value& entry : value) {
        if (!entry.isString()) return Refuse(field.field, "must be an array of user and @group names");
        const std::string refusal = NameRefusal(entry.asString());
        if (!refusal.empty()) return Refuse(field.field, refusal);
      }
      return {};
  }
  return {};
}

Refusal CheckObjectWithName(const Json::Value& request) {
  if (!request.isObject()) return Refuse("(parameters)", "must be an object with a name");
  if (!request.isMember("name")) return Refuse("name", "missing");
  return CheckShareName(request["name"]);
}

}  // namespace

Refusal CheckShareName(const Json::Value& value) {
  if (!value.isString()) return Refuse("name", "must be a string");
  const std::string name = value.asString();
  if (name.empty()) return Refuse("name", "empty");
  if (!zevo::base::IsValidUtf8(name)) return Refuse("name", "not UTF-8 text");
  if (Characters(name) > kMaxNameCharacters) return Refuse("name", "longer than 80 characters");
  if (BlankAtEnd(name)) return Refuse("name", "has blanks at either end");
  // NUL is refused here too, so c_str() below gives the whole name.
  if (HasControl(name)) return Refuse("name", "holds a control character");
  const size_t bad = name.find_first_of(kForbiddenInName);
  if (bad != std::string::npos) {
    return Refuse("name", std::string("holds \"") + name[bad] +
                              "\" (none of [ ] \\ / : ; | = , + * ? < > \" may be used)");
  }
  // Section names match without case, so without this a set for "Global" would find and edit
  // [global].
  for (const char* reserved : kReservedNames) {
    if (strcasecmp(name.c_str(), reserved) == 0) return Refuse("name", "a name Samba reserves");
  }
  return {};
}

Refusal CheckSetRequest(const Json::Value& request) {
  const Refusal refusal = CheckObjectWithName(request);
  if (refusal) return refusal;
  for (const std::string& member : request.getMemberNames()) {
    // A null member is absent, as in the SMB settings' sets.
    if (member == "name" || request[member].isNull()) continue;
    // List returns this member, so a client that sends a listed share back must leave it out or
    // set it to null.
    if (member == "other") {
      return Refuse(member, "read-only: the parameters the API does not model are kept as written");
    }
    const ShareField* field = FindShareField(member);
    if (field == nullptr) return Refuse(member, "not a field of a share");
    const Refusal fieldRefusal = CheckField(*field, request[member]);
    if (fieldRefusal) return fieldRefusal;
  }
  return {};
}

Refusal CheckRemoveRequest(const Json::Value& request) {
  const Refusal refusal = CheckObjectWithName(request);
  if (refusal) return refusal;
  // Unlike in a set, a null member is refused here as well.
  for (const std::string& member : request.getMemberNames()) {
    if (member != "name") return Refuse(member, "remove takes only the name");
  }
  return {};
}

}  // namespace shares
