// The one line of compact JSON with which zevo-api answers: a call's reply
// as the command line prints it and the server sends it.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::dispatch {

// Any value as compact, single-line JSON (object members in key order),
// always valid UTF-8: a byte of a text that begins no UTF-8 sequence is
// written as U+FFFD.
std::string CompactJson(const Json::Value& value);

// `json` with each byte that begins no well-formed UTF-8 sequence written
// as U+FFFD, as CompactJson mends what it writes.
std::string WellFormedUtf8(const std::string& json);

// A reply object ({"success":...,"data":...} or {"success":...,"error":...})
// as one line with "success" first, then its other members in key order.
std::string ReplyLine(const Json::Value& reply);

// The reply line of a success whose data is `dataJson`, already written as
// compact JSON: what ReplyLine writes of {"success":true,"data":DATA}.
std::string SuccessLine(const std::string& dataJson);

}  // namespace zevo::dispatch
