// Type tests on the values of a set request, shared by the basic and the
// advanced checks. JsonCpp's accessors throw on values of the wrong kind, so
// every test here looks at the type first and never converts blindly.
#pragma once

#include <string.h>

#include <json/value.h>

#include <string>

#include "base/utf8.h"
#include "common/value_buffer.h"

namespace smb {

// A key is present (carried) when its value is not JSON null; an absent key
// reads as null through the const accessor of an object.
inline bool IsPresent(const Json::Value& value) { return !value.isNull(); }

// A JSON string that stays on one line: no CR, LF or NUL, and no backslash
// as its last character before trailing blanks (Samba joins such a line with
// the next). Such a value is written into Samba's configuration as one line,
// so a line break in it would add parameters or sections of the caller's
// choosing.
inline bool IsSingleLineText(const Json::Value& value) {
  if (!value.isString()) return false;
  static const std::string kLineBreaks("\r\n\0", 3);
  const std::string text = value.asString();
  if (text.find_first_of(kLineBreaks) != std::string::npos) return false;
  const std::string::size_type last = text.find_last_not_of(" \t\v\f");
  return last == std::string::npos || text[last] != '\\';
}

// A JSON string whose bytes are UTF-8. JSON text is UTF-8, but the readers
// of hosts do not all check it, and Samba reads its files as UTF-8.
inline bool IsUtf8Text(const Json::Value& value) {
  return value.isString() && zevo::base::IsValidUtf8(value.asString());
}

// A text that Samba would read as empty: blanks only (line breaks are
// refused on their own). Samba trims the blanks around a value.
inline bool IsBlankText(const Json::Value& value) {
  return value.isString() && value.asString().find_first_not_of(" \t\v\f") == std::string::npos;
}

// A text with a blank at either end. Samba trims the blanks around a value
// when it reads its files, so such a text would never read back as it was
// sent: every later set would count it as a change, and a text of blanks
// only would be stored as something and read as nothing.
inline bool HasOuterBlanks(const Json::Value& value) {
  if (!value.isString()) return false;
  static const char kBlanks[] = " \t\v\f";
  const std::string text = value.asString();
  return !text.empty() && (strchr(kBlanks, text.front()) != nullptr ||
                           strchr(kBlanks, text.back()) != nullptr);
}

// The settings reader copies the workgroup and the WINS server into its
// value buffer. A longer text would be written but could never be read back,
// and every later get and set would fail on it.
inline bool FitsReadBuffer(const Json::Value& value) {
  return value.isString() && value.asString().size() < kValueBufferSize;
}

// A value that JSON's boolean conversion accepts (boolean, number or null),
// so asBool() on it cannot throw.
inline bool ConvertsToBool(const Json::Value& value) {
  return value.isConvertibleTo(Json::booleanValue);
}

}  // namespace smb
