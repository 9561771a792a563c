// The one line of compact JSON with which zevo-api answers a call.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::host {

// Any value as compact, single-line JSON, always valid UTF-8: a byte of a
// text that begins no UTF-8 sequence is written as U+FFFD.
std::string CompactJson(const Json::Value& value);

// {"success":true,"data":DATA}
std::string SuccessLine(const Json::Value& data);
// {"success":false,"error":{"code":CODE}}
std::string ErrorLine(int code);

}  // namespace zevo::host
