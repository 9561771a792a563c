// Reading a call's parameters: strict JSON, as the command line and the
// server both take them.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::dispatch {

// Parses `text` as strict JSON (no comments, no byte-order mark, no trailing
// text, no duplicate keys); any JSON value is accepted, the module decides
// what it takes. On failure `*error` holds the reason on one line.
bool ParseStrictJson(const std::string& text, Json::Value* value, std::string* error);

}  // namespace zevo::dispatch
