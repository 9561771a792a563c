// Type tests on the values of a set request, shared by the basic and the
// advanced checks. JsonCpp's accessors throw on values of the wrong kind, so
// every test here looks at the type first and never converts blindly.
#pragma once

#include <json/value.h>

#include <string>

namespace smb {

// A key is present (carried) when its value is not JSON null; an absent key
// reads as null through the const accessor of an object.
inline bool IsPresent(const Json::Value& value) { return !value.isNull(); }

// A JSON string that stays on one line: no CR, LF or NUL. Such a value is
// written into Samba's configuration as one line, so a line break in it would
// add parameters or sections of the caller's choosing.
inline bool IsSingleLineText(const Json::Value& value) {
  if (!value.isString()) return false;
  static const std::string kLineBreaks("\r\n\0", 3);
  return value.asString().find_first_of(kLineBreaks) == std::string::npos;
}

// A value that JSON's boolean conversion accepts (boolean, number or null),
// so asBool() on it cannot throw.
inline bool ConvertsToBool(const Json::Value& value) {
  return value.isConvertibleTo(Json::booleanValue);
}

}  // namespace smb
